/* A name-service module that reveals being loaded: its constructor creates
   the file /nss-module-loaded.  Placed in a test root with an nsswitch.conf
   naming it, it shows whether a launcher let the C library load code from
   that root.  */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void mark_loaded(void)
{
  int fd = open("/nss-module-loaded", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0)
    close(fd);
}

/* One entry point so that the C library takes it for a group module.  */
int _nss_marker_setgrent(void)
{
  return 0;
}
