/*
 * Converts each text from code page 437 and joins the results in the order given, neither sorting
 * nor dropping duplicates; no texts give an empty string or "[]".
 */
#include "output/survey_listing.hpp"

#include <nlohmann/json.hpp>

#include "model/cp437.hpp"

namespace vesk {

std::string surveyLines(const std::vector<std::string>& texts) {
    std::string lines;
    for (const std::string& text : texts) lines += cp437Caret(text) + "\n";
    return lines;
}

std::string surveyJson(const std::vector<std::string>& texts) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& text : texts) list.push_back(cp437Unicode(text));
    return list.dump() + "\n";
}

}  // namespace vesk
