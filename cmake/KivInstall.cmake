# Where `cmake --install BUILD --prefix DIR` puts the deliverables, relative
# to DIR.  The native build's programs go to bin/, except install and test:
# they share their names with the system's own commands, so they go to
# libexec/quillhaven/, off the PATH.  The shared library goes to lib/, the
# relocatable objects to lib/quillhaven/.  The i386 build keeps everything
# in a folder of its own, lib/quillhaven-i386/ (programs in bin/, under
# their own names, libraries and objects in lib/), so that both builds
# install into one prefix without meeting.  Test helpers and benchmarks
# are not installed.
if(KIV_I386)
  set(KIV_INSTALL_BINDIR lib/quillhaven-i386/bin)
  set(KIV_INSTALL_LIBEXECDIR lib/quillhaven-i386/bin)
  set(KIV_INSTALL_LIBDIR lib/quillhaven-i386/lib)
  set(KIV_INSTALL_OBJDIR lib/quillhaven-i386/lib)
else()
  set(KIV_INSTALL_BINDIR bin)
  set(KIV_INSTALL_LIBEXECDIR libexec/quillhaven)
  set(KIV_INSTALL_LIBDIR lib)
  set(KIV_INSTALL_OBJDIR lib/quillhaven)
endif()

# kiv_install_programs(TARGET...): installs the programs into the binary
# folder.
function(kiv_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${KIV_INSTALL_BINDIR})
endfunction()
