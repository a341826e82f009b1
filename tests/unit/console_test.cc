#include "tables/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tables {
namespace {

using K = Key::Kind;

std::string Describe(const Key& key) {
  switch (key.kind) {
    case K::kChar: return std::string(1, key.ch);
    case K::kLeft: return "<left>";
    case K::kRight: return "<right>";
    case K::kEnter: return "<enter>";
    case K::kEscape: return "<esc>";
    case K::kEndOfInput: return "<end>";
  }
  return "?";
}

std::string ReadKeys(Console& console, int count) {
  std::string keys;
  for (int i = 0; i < count; ++i) keys += Describe(console.ReadKey());
  return keys;
}

void WriteAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(ConsoleTest, InputThatIsNoTerminalGivesOneKeyAByte) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  WriteAll(in[1], "a\r\n \tB\x1bz\x1b[C");
  close(in[1]);
  {
    std::unique_ptr<Console> console = NewFdConsole(in[0], out[1]);
    EXPECT_FALSE(console->interactive());
    // No arrow keys off a terminal: ESC [ C is three keys.
    EXPECT_EQ(ReadKeys(*console, 9), "aB<esc>z<esc>[C<end><end>");
    console->Write("drawn");
  }
  close(out[1]);
  char buffer[16] = {};
  EXPECT_EQ(read(out[0], buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer), "drawn");
  close(in[0]);
  close(out[0]);

  // A closed descriptor ends the input instead of hanging.
  EXPECT_EQ(ReadKeys(*NewFdConsole(in[0], out[1]), 1), "<end>");
}

// Drops what a wrong decoding left unread, then types `bytes` followed by
// `padding`, which keeps a decoding that eats too much from waiting forever.
void Type(int master, int slave, std::string_view bytes, std::string_view padding = "....") {
  tcflush(slave, TCIFLUSH);
  WriteAll(master, std::string(bytes) + std::string(padding));
}

TEST(ConsoleTest, TerminalDecodesArrowsEnterAndALoneEscape) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  std::unique_ptr<Console> console = NewFdConsole(slave, slave);
  EXPECT_TRUE(console->interactive());
  Type(master, slave, "\x1b[C\x1b[D\x1bOC\x1b[1;5Dq\r");
  EXPECT_EQ(ReadKeys(*console, 6), "<right><left><right><left>q<enter>");

  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));

  // Nothing follows the escape byte: the Esc key itself.
  Type(master, slave, "\x1b", "");
  EXPECT_EQ(ReadKeys(*console, 1), "<esc>");
  Type(master, slave, "\x1bx\n");
  EXPECT_EQ(ReadKeys(*console, 3), "<esc>x<enter>");

  console->Restore();
  console->Restore();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);

  // A terminal that goes away ends the input.
  tcflush(slave, TCIFLUSH);
  close(master);
  EXPECT_EQ(ReadKeys(*console, 2), "<end><end>");
  console.reset();
  close(slave);
}

}  // namespace
}  // namespace tables
