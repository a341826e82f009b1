/*
 * Turns a Failure and the frame it happened in into one report whose lines are separated by ";": a
 * first line with kind, code and place, then the description. A driver failure gives a fixed
 * layout with the operation, its text and the code's message, while a general failure gives the
 * message followed by its text folded by FoldLongLines. A nonzero subcode adds a line with the
 * subsystem.
 */
#include "tables/failure_report.h"

#include <cstdio>
#include <vector>

#include "tables/error_messages.h"
#include "tables/text_functions.h"

namespace tables {
namespace {

constexpr size_t kLongLine = 76;
constexpr size_t kKeepHead = 56;
constexpr size_t kKeepTail = 15;

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string Shorten(const std::string& line) {
  if (line.size() <= kLongLine) return line;
  // A 100-character line becomes 56 + 5 + 15 = 76 characters, so a shortened line never exceeds
  // kLongLine.
  return line.substr(0, kKeepHead) + " ... " + line.substr(line.size() - kKeepTail);
}

}  // namespace

std::string_view KindName(Severity severity) {
  switch (severity) {
    case Severity::kRunTime: return "Run-time";
    case Severity::kIo: return "I/O";
    case Severity::kFatal: return "Fatal";
    // This covers kInternal.
    default: return "Internal";
  }
}

std::string PlaceText(FailureSource source, const Frame* place) {
  if (place == nullptr) return "";
  if (source == FailureSource::kDriver) {
    return std::string(place->module) + ", module " + UpperAscii(place->routine) + " line " + std::to_string(place->line);
  }
  return UpperAscii(place->routine) + "(" + std::to_string(place->line) + ")";
}

std::string FoldLongLines(std::string_view text) {
  std::string flat(text);
  // Line feeds are turned into ";" first so that they split lines as ";" does.
  for (char& c : flat) {
    if (c == '\n') c = ';';
  }
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(flat)) {
    const size_t comma = line.find(',');
    // The comma must come before the last character, so a line whose only comma ends it is just
    // shortened. Each piece keeps its comma: a 90-character line with a comma at index 40 gives
    // pieces of 41 and 49 characters, each then shortened if still long.
    if (line.size() > kLongLine && comma != std::string::npos && comma + 1 < line.size()) {
      size_t start = 0;
      while (start < line.size()) {
        const size_t next = line.find(',', start);
        const size_t end = next == std::string::npos ? line.size() : next + 1;
        out.push_back(Shorten(line.substr(start, end - start)));
        start = end;
      }
    } else {
      out.push_back(Shorten(line));
    }
  }
  std::string joined;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) joined += ';';
    joined += out[i];
  }
  return joined;
}

std::string BuildReport(const Failure& failure, const Frame* place) {
  char code[16];
  // %3d pads to three places, so code 5 shows as "  5"; 16 bytes hold any int.
  std::snprintf(code, sizeof code, "%3d", failure.code);
  std::string report = std::string(KindName(failure.severity)) + " error " + code + " in " +
                       PlaceText(failure.source, place) + ";";
  const std::string_view message = LookUpErrorMessage(failure.code).text;
  if (failure.source == FailureSource::kDriver) {
    report += "DBFIDX:" + failure.operation + ";" + failure.text + ";RTE " + std::to_string(failure.code) +
              " (" + std::string(message) + ")";
  } else {
    report += message;
    if (!failure.text.empty()) report += ";" + FoldLongLines(failure.text);
  }
  if (failure.subcode != 0) {
    report += ";" + failure.subsystem;
    // A subcode of -9999 shows the subsystem with no number.
    if (failure.subcode != -9999) report += " (" + std::to_string(failure.subcode) + ")";
  }
  return report;
}

}  // namespace tables
