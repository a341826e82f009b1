// The boxes that a run draws on standard error, read back: each box's lines
// without its frame, and whether it was a failure report (offering Abort) or
// the confirmation that follows Ignore. Lines lose their trailing blanks,
// since the frame pads every line with blanks to the widest one.
#ifndef TESTS_E2E_BOX_REPORTS_H_
#define TESTS_E2E_BOX_REPORTS_H_

#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct Box {
  bool is_report = false;  // a failure report; else the confirmation box
  std::vector<std::string> lines;
};

inline bool IsFrameRule(const std::string& line) {
  return line.size() >= 2 && line.front() == '+' && line.back() == '+' &&
         line.find_first_not_of('-', 1) == line.size() - 1;
}

inline std::vector<Box> Boxes(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<Box> boxes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsFrameRule(lines[i])) continue;
    Box box;
    size_t j = i + 1;
    for (; j < lines.size() && !IsFrameRule(lines[j]); ++j) {
      const std::string& line = lines[j];  // "| " text " |"
      std::string text = line.size() >= 4 ? line.substr(2, line.size() - 4) : "";
      text.erase(text.find_last_not_of(' ') + 1);
      box.lines.push_back(text);
    }
    const std::string choices = j + 1 < lines.size() ? lines[j + 1] : "";
    box.is_report = choices.find("Abort") != std::string::npos;
    boxes.push_back(box);
    i = j;
  }
  return boxes;
}

// The lines of every failure report, in the order shown.
inline std::vector<std::vector<std::string>> Reports(const std::string& err) {
  std::vector<std::vector<std::string>> reports;
  for (const Box& box : Boxes(err)) {
    if (box.is_report) reports.push_back(box.lines);
  }
  return reports;
}

// The first line of every failure report: kind, code and place.
inline std::vector<std::string> Headlines(const std::string& err) {
  std::vector<std::string> headlines;
  for (const auto& report : Reports(err)) headlines.push_back(report.empty() ? "" : report.front());
  return headlines;
}

// One letter per box in the order shown: R for a report, C for a confirmation.
inline std::string BoxSequence(const std::string& err) {
  std::string sequence;
  for (const Box& box : Boxes(err)) sequence += box.is_report ? 'R' : 'C';
  return sequence;
}

}  // namespace e2e

#endif  // TESTS_E2E_BOX_REPORTS_H_
