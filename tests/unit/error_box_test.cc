/*
 * Drives RunErrorBox through a scripted console and recording services, then checks what reached
 * the console and what reached the services. The console replays a fixed key list and keeps every
 * byte written. The services count listing requests and keep each Print call. From this the tests
 * check the framed report lines, the choices line and its mark, the choice a key script ends on,
 * and how many error and confirmation boxes were drawn. They also check the screen copy handed to
 * Print, and that control bytes appear only in caret notation. The last test reaches the box from
 * a failure raised in a Runtime built on the console.
 */
#include "tables/error_box.h"

#include <gtest/gtest.h>

#include "tables/runtime.h"

#include <string_view>
#include <vector>

namespace tables {
namespace {

using K = Key::Kind;

// Ch makes a character key; Press makes any other kind of key with a zero character.
Key Ch(char c) { return Key{K::kChar, c}; }
Key Press(K kind) { return Key{kind, 0}; }
const Key kEsc = Press(K::kEscape);
const Key kEnter = Press(K::kEnter);
const Key kLeft = Press(K::kLeft);
const Key kRight = Press(K::kRight);

// Keys from a list, then the end of input; everything written is kept.
class ScriptedConsole : public Console {
 public:
  ScriptedConsole(std::vector<Key> keys, bool interactive)
      : keys_(std::move(keys)), interactive_(interactive) {}
  void Write(std::string_view text) override { written += text; }
  // Once the list is used up, every read returns kEndOfInput, so a script that runs out ends the
  // box the way "no input at all" shows, with abort.
  Key ReadKey() override { return next_ < keys_.size() ? keys_[next_++] : Press(K::kEndOfInput); }
  // Counts calls so a test can require exactly one Restore per box run.
  void Restore() override { ++restores; }
  // Per the tests, this flag decides whether the current choice is shown in brackets and moved
  // with arrow keys.
  bool interactive() const override { return interactive_; }

  std::string written;
  int restores = 0;

 private:
  std::vector<Key> keys_;
  size_t next_ = 0;
  bool interactive_;
};

// Fixed listing texts let a test find each listing in the output and compare what Print received.
constexpr std::string_view kCallStack = "CB_1_42_21(42)\nTARNVEL(42)";
constexpr std::string_view kDebug = "area 2: analyze\n";

class RecordingServices : public BoxServices {
 public:
  // Each request is counted, so a case can tell how often a listing was asked for.
  std::string CallStackText() override {
    ++call_stacks;
    return std::string(kCallStack);
  }
  std::string DebugText() override {
    ++debugs;
    return std::string(kDebug);
  }
  // Each call's three arguments are kept in order, for checks on both the count and the contents.
  void Print(const std::string& report, const std::string& call_stack,
             const std::string& screen) override {
    prints.push_back({report, call_stack, screen});
  }

  struct Printed {
    std::string report, call_stack, screen;
  };
  int call_stacks = 0;
  int debugs = 0;
  std::vector<Printed> prints;
};

// Semicolons split the report into parts, and the box draws each part as its own framed line.
const std::string kReport =
    "Run-time error 322 in TARNVEL(29);No database opened;COPY STRUCT EXTE:;"
    "area has no database in use";
// Every drawing of the error box writes this first part once, so counting it in the output gives
// the number of error boxes drawn.
constexpr std::string_view kFirstLine = "Run-time error 322 in TARNVEL(29)";
// Counted the same way, this gives the number of confirmation boxes drawn.
constexpr std::string_view kConfirmQuestion = "Are you sure, you want to ignore this error ?";

// The search restarts one byte past each hit, so overlapping hits count too: "aa" in "aaa" gives
// 2.
int Count(std::string_view text, std::string_view needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// The lines written inside frames, without the frame and its padding.
std::vector<std::string> FramedLines(std::string_view written) {
  std::vector<std::string> lines;
  while (!written.empty()) {
    const size_t end = written.find('\n');
    std::string line(written.substr(0, end));
    // With no newline left, the whole remainder is consumed so the loop ends.
    written.remove_prefix(end == std::string_view::npos ? written.size() : end + 1);
    // Only lines shaped "| text |" are kept, and at least 4 bytes are needed for both markers, so
    // rule lines and choice lines are skipped.
    if (line.rfind("| ", 0) != 0 || line.size() < 4 || !line.ends_with(" |")) continue;
    // Drops the two-byte marker on each side: "| ab   |" becomes "ab   ".
    line = line.substr(2, line.size() - 4);
    // For an all-space line find_last_not_of gives npos, and npos + 1 wraps to 0, so the line
    // becomes "" as the confirmation box's blank line expects.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

TEST(ErrorBoxTest, ShowsEachReportPartAsALineThenTheChoices) {
  ScriptedConsole console({Ch('A')}, /*interactive=*/false);
  RecordingServices services;
  EXPECT_EQ(RunErrorBox(console, services, kReport, /*fatal=*/false), BoxChoice::kAbort);
  EXPECT_EQ(FramedLines(console.written),
            (std::vector<std::string>{"Run-time error 322 in TARNVEL(29)", "No database opened",
                                      "COPY STRUCT EXTE:", "area has no database in use"}));
  EXPECT_NE(console.written.find("Abort   Ignore   Callstack   Debug   Print"), std::string::npos)
      << console.written;
  // The box gives the console back exactly once, after the choice.
  EXPECT_EQ(console.restores, 1);
}

TEST(ErrorBoxTest, ConfirmationBoxShowsTheWarningAndItsChoices) {
  // 'I' opens the confirmation and 'Y' confirms it.
  ScriptedConsole console({Ch('I'), Ch('Y')}, /*interactive=*/false);
  RecordingServices services;
  EXPECT_EQ(RunErrorBox(console, services, kReport, false), BoxChoice::kIgnore);
  const std::vector<std::string> lines = FramedLines(console.written);
  // The count is 4 report lines from the one error box plus 4 lines of the confirmation: two
  // warning lines, a blank line and the question.
  ASSERT_EQ(lines.size(), 8u) << console.written;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{"Warning: Ignoring an error may cause subsequent",
                                      "follow-up errors or an unpredictable behaviour !", "",
                                      std::string(kConfirmQuestion)}));
  EXPECT_NE(console.written.find("No,error message   Yes,ignore error"), std::string::npos);
}

TEST(ErrorBoxTest, KeyScripts) {
  struct Case {
    const char* name;
    bool fatal;
    bool interactive;
    std::vector<Key> keys;
    BoxChoice expected;
    int boxes;     // error boxes drawn
    int confirms;  // confirmation boxes drawn
    // These two default to zero, so most cases give only the first seven values.
    int debugs = 0;
    int prints = 0;
  } cases[] = {
      {"abort", false, false, {Ch('A')}, BoxChoice::kAbort, 1, 0},
      {"lower-case abort", false, false, {Ch('a')}, BoxChoice::kAbort, 1, 0},
      {"ignore, yes", false, false, {Ch('I'), Ch('Y')}, BoxChoice::kIgnore, 1, 1},
      {"lower-case ignore, yes", false, false, {Ch('i'), Ch('y')}, BoxChoice::kIgnore, 1, 1},
      {"ignore, no, abort", false, false, {Ch('I'), Ch('n'), Ch('A')}, BoxChoice::kAbort, 2, 1},
      {"esc, esc, esc, yes", false, false, {kEsc, kEsc, kEsc, Ch('Y')}, BoxChoice::kIgnore, 2, 2},
      {"yes means nothing in the error box", false, false, {kEsc, kEsc, Ch('Y')},
       BoxChoice::kAbort, 2, 1},
      {"other keys pass", false, false, {Ch('x'), Ch('7'), kEnter, kRight, Ch('A')},
       BoxChoice::kAbort, 1, 0},
      {"no input at all", false, false, {}, BoxChoice::kAbort, 1, 0},
      {"input ends in the confirmation", false, false, {Ch('I')}, BoxChoice::kAbort, 1, 1},
      {"debug returns to the box", false, false, {Ch('d'), Ch('A')}, BoxChoice::kAbort, 2, 0, 1},
      {"fatal passes over ignore, debug and esc", true, false,
       {Ch('I'), Ch('D'), kEsc, Ch('i'), Ch('d'), Ch('A')}, BoxChoice::kAbort, 1, 0},
      {"fatal still prints", true, false, {Ch('P'), Ch('A')}, BoxChoice::kAbort, 2, 0, 0, 1},
      {"enter takes the first choice", false, true, {kEnter}, BoxChoice::kAbort, 1, 0},
      {"arrows to ignore, arrows to yes", false, true, {kRight, kEnter, kRight, kEnter},
       BoxChoice::kIgnore, 1, 1},
      {"left stops at the first; the confirmation starts on no", false, true,
       {kLeft, kRight, kRight, kLeft, kEnter, kEnter, kEnter}, BoxChoice::kAbort, 2, 1},
      {"right stops at the last", false, true,
       {kRight, kRight, kRight, kRight, kRight, kRight, kEnter, Ch('a')}, BoxChoice::kAbort, 2, 0,
       0, 1},
      {"fatal arrows skip the missing choices", true, true, {kRight, kRight, kEnter, Ch('A')},
       BoxChoice::kAbort, 2, 0, 0, 1},
  };
  // Worked trace for "ignore, no, abort": 'I' opens a confirmation, 'n' redraws the error box, 'A'
  // aborts, giving 2 boxes and 1 confirmation. For "esc, esc, esc, yes", Esc opens and leaves
  // confirmations alternately before 'Y', giving 2 and 2.
  for (const Case& c : cases) {
    ScriptedConsole console(c.keys, c.interactive);
    RecordingServices services;
    // Every case uses the same report; only severity, interactivity and keys vary.
    EXPECT_EQ(RunErrorBox(console, services, kReport, c.fatal), c.expected) << c.name;
    EXPECT_EQ(Count(console.written, kFirstLine), c.boxes) << c.name;
    EXPECT_EQ(Count(console.written, kConfirmQuestion), c.confirms) << c.name;
    EXPECT_EQ(services.debugs, c.debugs) << c.name;
    EXPECT_EQ(services.prints.size(), static_cast<size_t>(c.prints)) << c.name;
  }
}

TEST(ErrorBoxTest, CallstackAndDebugWriteTheirListBetweenTwoBoxes) {
  struct Case {
    char key;
    std::string_view text;
  } cases[] = {{'c', kCallStack}, {'D', kDebug}};
  for (const Case& c : cases) {
    ScriptedConsole console({Ch(c.key), Ch('A')}, false);
    RecordingServices services;
    EXPECT_EQ(RunErrorBox(console, services, kReport, false), BoxChoice::kAbort);
    const std::string& out = console.written;
    // The listing must fall between the first drawing of the box and its redraw.
    const size_t first_box = out.find(kFirstLine);
    const size_t list = out.find(c.text);
    const size_t second_box = out.find(kFirstLine, first_box + 1);
    ASSERT_NE(list, std::string::npos) << c.key;
    EXPECT_LT(first_box, list) << c.key;
    EXPECT_LT(list, second_box) << c.key;
    // A redraw must exist, or the order check above would pass against npos.
    EXPECT_NE(second_box, std::string::npos) << c.key;
  }
}

TEST(ErrorBoxTest, PrintGetsTheReportAndTheCallStack) {
  ScriptedConsole console({Ch('p'), Ch('A')}, false);
  RecordingServices services;
  EXPECT_EQ(RunErrorBox(console, services, kReport, false), BoxChoice::kAbort);
  ASSERT_EQ(services.prints.size(), 1u);
  // Print gets the whole raw report, not the framed lines.
  EXPECT_EQ(services.prints[0].report, kReport);
  EXPECT_EQ(services.prints[0].call_stack, kCallStack);
}

// The copy of the screen is the box and its choices line as drawn when the
// key came, without the carriage returns that redrew the line in place.
TEST(ErrorBoxTest, PrintGetsTheBoxAsDrawn) {
  ScriptedConsole script({Ch('p'), Ch('A')}, /*interactive=*/false);
  RecordingServices services;
  RunErrorBox(script, services, kReport, false);
  ASSERT_EQ(services.prints.size(), 1u);
  const std::string& screen = services.prints[0].screen;
  // The screen copy is the first box as drawn, so it is a prefix of all output.
  EXPECT_EQ(script.written.find(screen), 0u) << screen;
  EXPECT_EQ(FramedLines(screen).size(), 4u) << screen;
  // Without interactivity the choices line carries no mark, only space padding.
  EXPECT_TRUE(screen.ends_with("\n   Abort   Ignore   Callstack   Debug   Print \n")) << screen;

  // Four right arrows move the mark from Abort to Print, and Enter chooses it.
  ScriptedConsole terminal({kRight, kRight, kRight, kRight, kEnter, Ch('A')}, /*interactive=*/true);
  RecordingServices marked;
  RunErrorBox(terminal, marked, kReport, false);
  ASSERT_EQ(marked.prints.size(), 1u);
  const std::string& shown = marked.prints[0].screen;
  // Each arrow redrew the choices line with a carriage return, but the copy holds only the final
  // line.
  EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
  // The copy matches the terminal output byte for byte up to the first line that starts with " +".
  EXPECT_EQ(shown.substr(0, shown.find("\n +") + 1), terminal.written.substr(0, shown.find("\n +") + 1));
  // The copy shows the mark where it stood when Enter came.
  EXPECT_TRUE(shown.ends_with("\n   Abort   Ignore   Callstack   Debug  [Print]\n")) << shown;
}

TEST(ErrorBoxTest, VisibleTextShowsControlBytesInCaretNotation) {
  // Each byte below 0x20, and DEL, becomes a caret and a letter, e.g. 0x07 gives ^G and DEL gives
  // ^?; all other bytes pass unchanged.
  EXPECT_EQ(VisibleText("Nature"), "Nature");
  EXPECT_EQ(VisibleText("a\x1b]0;t\x07" "b\rc\x7f"), "a^[]0;t^Gb^Mc^?");
  // The explicit length 4 keeps the leading NUL, which a C string would end on.
  EXPECT_EQ(VisibleText(std::string_view("\0\x01\n\x1f", 4)), "^@^A^J^_");
  EXPECT_EQ(VisibleText(" ~\x80\xc3\xa9"), " ~\x80\xc3\xa9");  // only the C0 bytes and DEL
  EXPECT_EQ(VisibleText(""), "");
}

// Control bytes of the report, of the listings and of nothing else reach the
// console as placeholders; the frame lines up around what is shown.
TEST(ErrorBoxTest, ControlBytesOfTheDataAreShownAsPlaceholders) {
  // Listings with control bytes, while Print calls are still recorded by the base class.
  class ControlServices : public RecordingServices {
   public:
    std::string CallStackText() override { return "Called from \x1b[2J(1)\n"; }
    std::string DebugText() override { return "Variable VJN: \"\x07N\ra\x7f\"\nlast\x1b"; }
  };
  const std::string report = "Run-time error 205 in TARNVEL(20);'\x1b]2\x07\x1b[2J\rY\x7f...';RTE";
  // Both modes are run, because only the interactive mode redraws lines in place.
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    ScriptedConsole console({Ch('c'), Ch('d'), Ch('p'), Ch('I'), Ch('Y')}, interactive);
    ControlServices services;
    EXPECT_EQ(RunErrorBox(console, services, report, false), BoxChoice::kIgnore);
    const std::string& out = console.written;
    for (const char c : std::string("\x1b\x07\x7f")) EXPECT_EQ(out.find(c), std::string::npos) << int(c);
    // These keys include no arrows, so any raw carriage return here would have to come from the
    // data.
    EXPECT_EQ(out.find('\r'), std::string::npos);  // no arrow key redrew a line
    // The number 4 counts the first drawing plus one redraw after each of 'c', 'd' and 'p'; the
    // confirmation box does not repeat the report.
    EXPECT_EQ(Count(out, "'^[]2^G^[[2J^MY^?...'"), 4) << out;
    EXPECT_NE(out.find("Called from ^[[2J(1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Variable VJN: \"^GN^Ma^?\"\nlast^[\n"), std::string::npos) << out;
    // Every framed line of the report has the width of its rule.
    const std::string box = out.substr(0, out.find("\n", out.rfind("+-", out.find("Abort"))) + 1);
    size_t width = 0;
    for (size_t at = 0; at < box.size();) {
      const size_t end = box.find('\n', at);
      // The first line sets the width, so each placeholder counts at the width it is shown.
      if (width == 0) width = end - at;
      EXPECT_EQ(end - at, width) << box;
      at = end + 1;
    }
    EXPECT_EQ(FramedLines(box)[1], "'^[]2^G^[[2J^MY^?...'");
    ASSERT_EQ(services.prints.size(), 1u);
    // Only the display is escaped; Print still gets the raw report.
    EXPECT_EQ(services.prints[0].report, report);  // the report itself stays raw
    EXPECT_EQ(services.prints[0].screen.find('\x1b'), std::string::npos);
    // The screen copy starts with the escaped box exactly as it was written.
    EXPECT_EQ(services.prints[0].screen.find(box), 0u);
  }
}

TEST(ErrorBoxTest, FatalBoxOffersAbortCallstackAndPrint) {
  // With no keys, the first read gives end of input, so the box ends on abort after one drawing.
  ScriptedConsole console({}, false);
  RecordingServices services;
  RunErrorBox(console, services, kReport, /*fatal=*/true);
  EXPECT_NE(console.written.find("Abort   Callstack   Print"), std::string::npos);
  EXPECT_EQ(console.written.find("Ignore"), std::string::npos);
  EXPECT_EQ(console.written.find("Debug"), std::string::npos);
}

TEST(ErrorBoxTest, MarkShowsOnATerminalAndMovesInPlace) {
  ScriptedConsole terminal({kRight, Ch('A')}, /*interactive=*/true);
  RecordingServices services;
  RunErrorBox(terminal, services, kReport, false);
  const size_t first = terminal.written.find("[Abort]");
  ASSERT_NE(first, std::string::npos) << terminal.written;
  // The right arrow redraws the choices line in place with a carriage return, moving the mark to
  // Ignore.
  EXPECT_NE(terminal.written.find("\r   Abort  [Ignore]", first), std::string::npos)
      << terminal.written;

  ScriptedConsole script({Ch('A')}, /*interactive=*/false);
  // The services are reused; only the absence of any bracket in script mode is checked.
  RunErrorBox(script, services, kReport, false);
  EXPECT_EQ(script.written.find('['), std::string::npos) << script.written;
}

// Debug's listing of the runtime shows a variable's control bytes as
// placeholders, a line feed among them: it does not start a line.
TEST(ErrorBoxTest, DebugListsAVariableWithItsControlBytesShown) {
  // 'd' lists the variables, then 'i' and 'y' ignore the raised failure.
  ScriptedConsole console({Ch('d'), Ch('i'), Ch('y')}, /*interactive=*/false);
  Runtime rt(console);
  rt.EnterRoutine("tarnvel", "tarnvel", 65);
  rt.Set("vjn", Value("N\x1b]0;T\x07\nX\r\x7f"));
  rt.Raise(Failure::General(Severity::kRunTime, 415, "no active indexes in area ANALYZE"));
  rt.LeaveRoutine();
  // The line feed inside the value is shown as ^J, so the listing line ends only after the closing
  // quote; the name is shown upper-cased.
  EXPECT_NE(console.written.find("\nVariable VJN: \"N^[]0;T^G^JX^M^?\"\n"), std::string::npos)
      << console.written;
  for (const char c : std::string("\x1b\x07\r\x7f")) EXPECT_EQ(console.written.find(c), std::string::npos);
}

}  // namespace
}  // namespace tables
