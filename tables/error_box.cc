/*
 * Shows a failure report in an ASCII frame, puts a line of choices under it, and loops until the
 * user aborts or confirms an ignore. RunErrorBox calls Decide, which redraws the same framed box
 * each round and calls PickChoice to read keys from the Console. On an interactive console a mark
 * can be moved and taken with Enter; otherwise only first-letter keys, Escape and end of input
 * count. Ignore, or Escape on a non-fatal box, opens a second box to confirm it, while Callstack,
 * Debug and Print call BoxServices and then return to the box. End of input at any prompt answers
 * Abort, and the console is restored after Decide returns.
 */
#include "tables/error_box.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tables {
namespace {

enum class Action { kAbort, kIgnore, kCallstack, kDebug, kPrint, kNo, kYes };

struct Choice {
  std::string_view label;  // its first letter, in either case, takes it
  Action action;
};

// The first letters differ within each list, so a key takes at most one choice; if two shared a
// letter, PickChoice would take the earlier one.
constexpr Choice kChoices[] = {{"Abort", Action::kAbort},
                               {"Ignore", Action::kIgnore},
                               {"Callstack", Action::kCallstack},
                               {"Debug", Action::kDebug},
                               {"Print", Action::kPrint}};
constexpr Choice kFatalChoices[] = {
    {"Abort", Action::kAbort}, {"Callstack", Action::kCallstack}, {"Print", Action::kPrint}};
constexpr Choice kConfirmChoices[] = {{"No,error message", Action::kNo},
                                      {"Yes,ignore error", Action::kYes}};
// Each ";" starts a new framed line, so the single space between two semicolons gives a blank line
// inside the frame.
constexpr std::string_view kConfirmText =
    "Warning: Ignoring an error may cause subsequent;follow-up errors or an unpredictable "
    "behaviour !; ;Are you sure, you want to ignore this error ?";

// A text with no ";" gives one part, and an empty text gives one empty part; a trailing ";" gives
// a last empty part.
std::vector<std::string_view> SplitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t end = text.find(';');
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// The lines in a frame of ASCII characters, each line as shown.
std::string Framed(std::string_view text) {
  // The width is measured after VisibleText, since caret notation makes a control byte two
  // characters wide; lines "ab" and "wxyz" give width 4 and the rule "+------+".
  std::vector<std::string> lines;
  for (std::string_view part : SplitParts(text)) lines.push_back(VisibleText(part));
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  const std::string rule = "+" + std::string(width + 2, '-') + "+\n";
  std::string out = rule;
  for (const std::string& line : lines) {
    out += "| ";
    out += line;
    out += std::string(width - line.size(), ' ') + " |\n";
  }
  return out + rule;
}

// Every choice takes the same room whether marked or not, so that moving the
// mark can redraw the line in place.
std::string ChoicesLine(std::span<const Choice> choices, size_t mark) {
  // With the mark on Abort of Abort and Ignore this gives "  [Abort]  Ignore "; passing
  // choices.size() as the mark marks nothing, which is how the non-interactive line is drawn.
  std::string out = " ";
  for (size_t i = 0; i < choices.size(); ++i) {
    const bool marked = i == mark;
    out += marked ? " [" : "  ";
    out += choices[i].label;
    out += marked ? "]" : " ";
  }
  return out;
}

bool TakesChoice(char key, const Choice& choice) {
  // Only ASCII letters are folded, so 'a' and 'A' both take Abort; the key is compared with the
  // label's first byte.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(key) == lower(choice.label.front());
}

struct Pick {
  enum class Kind { kChoice, kEscape, kEnd } kind;
  Action action = Action::kAbort;
  std::string shown;  // the choices line as it stood when the key came
};

// Shows the choices and waits for one. On a terminal a mark starts on the
// first choice; left and right move it and Enter takes it. Keys that mean
// nothing here are passed over.
Pick PickChoice(Console& console, std::span<const Choice> choices, bool escape_allowed) {
  // Without a terminal the line gets no mark and is ended at once; Enter and the arrow keys are
  // then passed over.
  const bool marked = console.interactive();
  size_t mark = 0;
  std::string shown = ChoicesLine(choices, marked ? mark : choices.size());
  console.Write(shown);
  if (!marked) console.Write("\n");
  // On a terminal the choices line was left open for redrawing, so it is ended here; shown moves
  // into the Pick so Print can copy the line as drawn.
  const auto done = [&](Pick::Kind kind, Action action = Action::kAbort) {
    if (marked) console.Write("\n");
    return Pick{kind, action, std::move(shown)};
  };
  while (true) {
    const Key key = console.ReadKey();
    switch (key.kind) {
      case Key::Kind::kEndOfInput: return done(Pick::Kind::kEnd);
      case Key::Kind::kEscape:
        if (escape_allowed) return done(Pick::Kind::kEscape);
        break;
      case Key::Kind::kEnter:
        if (marked) return done(Pick::Kind::kChoice, choices[mark].action);
        break;
      case Key::Kind::kLeft:
      case Key::Kind::kRight:
        if (!marked) break;
        // The mark stops at either end instead of wrapping.
        if (key.kind == Key::Kind::kLeft && mark > 0) --mark;
        if (key.kind == Key::Kind::kRight && mark + 1 < choices.size()) ++mark;
        shown = ChoicesLine(choices, mark);
        // "\r" returns to the start of the line, and since every choice has the same width marked
        // or not, the new line exactly covers the old one.
        console.Write("\r" + shown);
        break;
      case Key::Kind::kChar:
        for (const Choice& choice : choices) {
          if (TakesChoice(key.ch, choice)) return done(Pick::Kind::kChoice, choice.action);
        }
        break;
    }
  }
}

// A listing of lines, each as shown, the last one ended too.
void WriteBlock(Console& console, std::string_view text) {
  // A trailing line feed adds no empty line: "a\nb\n" writes "a" and "b", and an empty text writes
  // nothing.
  std::string out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    out += VisibleText(text.substr(0, end));
    out += '\n';
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  console.Write(out);
}

enum class Confirmed { kYes, kNo, kEnd };

Confirmed ConfirmIgnore(Console& console) {
  console.Write(Framed(kConfirmText));
  const Pick pick = PickChoice(console, kConfirmChoices, /*escape_allowed=*/true);
  if (pick.kind == Pick::Kind::kEnd) return Confirmed::kEnd;
  // Escape here counts as No; only an explicit Yes ignores the failure.
  const bool yes = pick.kind == Pick::Kind::kChoice && pick.action == Action::kYes;
  return yes ? Confirmed::kYes : Confirmed::kNo;
}

BoxChoice Decide(Console& console, BoxServices& services, const std::string& report, bool fatal) {
  // A fatal box offers only Abort, Callstack and Print and takes no Escape, so it can end only in
  // Abort.
  const std::span<const Choice> choices = fatal ? std::span<const Choice>(kFatalChoices)
                                                : std::span<const Choice>(kChoices);
  const std::string box = Framed(report);
  while (true) {
    console.Write(box);
    const Pick pick = PickChoice(console, choices, /*escape_allowed=*/!fatal);
    if (pick.kind == Pick::Kind::kEnd) return BoxChoice::kAbort;
    // Escape is treated as Ignore, so it still goes through the confirmation.
    const Action action = pick.kind == Pick::Kind::kEscape ? Action::kIgnore : pick.action;
    switch (action) {
      case Action::kIgnore:
        switch (ConfirmIgnore(console)) {
          case Confirmed::kYes: return BoxChoice::kIgnore;
          case Confirmed::kEnd: return BoxChoice::kAbort;
          case Confirmed::kNo: break;
        }
        break;
      case Action::kCallstack: WriteBlock(console, services.CallStackText()); break;
      case Action::kDebug: WriteBlock(console, services.DebugText()); break;
      case Action::kPrint:
        // The screen copy is the box plus the choices line as it stood when the key came, mark
        // included.
        services.Print(report, services.CallStackText(), box + pick.shown + "\n");
        break;
      // This covers kAbort; kNo and kYes come only from the confirmation choices.
      default: return BoxChoice::kAbort;  // Abort
    }
  }
}

}  // namespace

// Bytes from 0x80 up pass unchanged, so the output is the input's size plus one byte for each
// control byte.
std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

BoxChoice RunErrorBox(Console& console, BoxServices& services, const std::string& report,
                      bool fatal) {
  // Restore runs on both outcomes, after every prompt is done.
  const BoxChoice choice = Decide(console, services, report, fatal);
  console.Restore();
  return choice;
}

}  // namespace tables
