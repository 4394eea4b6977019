// Starting the program: a program of another architecture is refused before
// it runs, and a program that ends instead of stopping at its first
// instruction (its exec failed) is an error, not a program to serve.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/kivserver/fake-target.h"

namespace {

// An ELF header (the start of one: what the server reads) of CLASS (1: 32,
// 2: 64-bit), byte order DATA (1: little, 2: big) and MACHINE.
std::string elf_header(int elf_class, int data, unsigned machine)
{
  std::string h(64, '\0');
  h.replace(0, 4, "\177ELF");
  h[4] = (char)elf_class;
  h[5] = (char)data;
  h[6] = 1;
  h[16] = 2; // an executable
  if (data == 2) {
    h[18] = (char)(machine >> 8);
    h[19] = (char)machine;
  } else {
    h[18] = (char)machine;
    h[19] = (char)(machine >> 8);
  }
  return h;
}

class StartProgram : public ::testing::Test {
 protected:
  fake_world world;
  std::string dir;
  void SetUp() override
  {
    char tmpl[] = "/tmp/acc_srv_startXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install_fake_target(&world, false);
  }
  void TearDown() override
  {
    server_clear_threads();
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  std::string write_file(const std::string &name, const std::string &bytes)
  {
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    chmod(path.c_str(), 0755);
    return path;
  }
  // Starts PATH; the error message, or "" when it started.
  std::string start(const std::string &path)
  {
    server.program = {path, "arg"};
    testing::internal::CaptureStderr();
    std::string message;
    try {
      server_start_program();
    } catch (const server_error &e) {
      message = e.what();
    }
    testing::internal::GetCapturedStderr();
    return message;
  }
};

TEST_F(StartProgram, ProgramsOfAnotherArchitectureAreRefusedBeforeTheyRun)
{
  std::string x86_64 = write_file("x86_64", elf_header(2, 1, 62));
  const struct {
    std::string name, bytes, expect;
  } cases[] = {
      {"prog64", elf_header(2, 1, 62), "it is a 64-bit program for x86-64"},
      {"arm", elf_header(1, 1, 40), "it is a 32-bit program for ARM"},
      {"s390", elf_header(2, 2, 22), "it is a 64-bit program for S/390"},
      {"i386-as-64", elf_header(2, 1, 3), "it is a 64-bit program for i386"},
      {"odd", elf_header(1, 1, 4242), "it is a 32-bit program for machine 4242"},
      {"script", "#!" + x86_64 + " -x\necho\n", x86_64 + " is a 64-bit program for x86-64"},
  };
  for (const auto &c : cases) {
    world.calls.clear();
    std::string path = write_file(c.name, c.bytes);
    std::string message = start(path);
    EXPECT_EQ(message.rfind("Cannot serve " + path + ": ", 0), 0u) << c.name << ": " << message;
    EXPECT_NE(message.find(c.expect + "; kivserver serves only i386 programs"), std::string::npos)
        << c.name << ": " << message;
    EXPECT_TRUE(world.calls.empty()) << c.name << " was started";
  }
}

TEST_F(StartProgram, I386ProgramsAndFilesLeftToTheExecAreStarted)
{
  std::string i386 = write_file("i386", elf_header(1, 1, 3));
  const struct {
    std::string name, path;
  } cases[] = {
      {"i386", i386},
      {"script", write_file("script", "#! " + i386 + "\n")},
      {"text", write_file("text", "echo hello\n")},
      {"short", write_file("short", "\177ELF\2")},
      {"missing", dir + "/missing"},
  };
  for (const auto &c : cases) {
    world.calls.clear();
    EXPECT_EQ(start(c.path), "") << c.name;
    EXPECT_EQ(world.calls, std::vector<std::string>{"start " + c.path}) << c.name;
    EXPECT_EQ(server.last_status, 'T') << c.name;
  }
}

TEST_F(StartProgram, AProgramThatEndsBeforeItsFirstStopIsAnError)
{
  // What the wait sees when the exec fails (the child exits with 127) or
  // when the program dies before stopping.
  const fake_stop ends[] = {{'W', 127}, {'W', 0}, {'X', 9}};
  for (const fake_stop &end : ends) {
    world.calls.clear();
    world.stops = {end};
    EXPECT_EQ(start("/nonexistent/prog"), "Cannot start /nonexistent/prog: it ended before its "
                                          "first stop")
        << end.status << end.sig;
    EXPECT_EQ(world.calls, std::vector<std::string>{"start /nonexistent/prog"});
  }
}

TEST_F(StartProgram, AFailedRestartInExtendedModeEndsTheServer)
{
  server.program = {"/nonexistent/prog"};
  ASSERT_EQ(start("/nonexistent/prog"), "");
  server.extended = 1;
  // The program ends; its restart ends at once as well.
  world.stops = {{'W', 0}, {'W', 127}};
  char reply[PBUFSIZ];
  EXPECT_EQ(handle_packet("c", 1, reply), after_packet::reply);
  EXPECT_STREQ(reply, "W00");
  testing::internal::CaptureStderr();
  EXPECT_THROW(check_program_end(), server_error);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot start /nonexistent/prog"), std::string::npos) << err;
}

} // namespace
