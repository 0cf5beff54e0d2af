// The F2 survey: the "To" texts of the active bulletins, sorted by the system's sort command and
// listed once each, fifty to a page.
#pragma once

namespace vesk {

struct Program;

inline constexpr const char* surveyFileName = "tofields";
inline constexpr const char* sortedFileName = "tofields.srt";

void toFieldSurvey(Program& program);

}  // namespace vesk
