// vesk-sample: writes a directory file of realistic messages for trying the program out.
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_records.hpp"

namespace {

// The defaults and ranges named here are plain text: a change to Options or to the bounds in
// takeOption has to be repeated by hand.
constexpr std::string_view usage =
    "usage: vesk-sample [--messages N] [--seed S] [--groups G] [--trailing R] [FILE]\n"
    "Writes a message directory: a header record, N messages (1000 unless given) made from\n"
    "seed S (1 unless given) and R bytes (0 to 193) of a record still being written, into FILE\n"
    "(dirmes.sys unless given). With G local groups (0 unless given), a quarter of the\n"
    "bulletins go to one of G more recipients.\n";

struct Options {
    int messages = 1000;
    std::uint32_t seed = 1;
    int trailing = 0;
    int groups = 0;
    std::string file = vesk::directoryFileName;
    bool help = false;
};

// Thrown by the parsing helpers and caught in main, which prints the reason and then the usage
// text. It does not derive from std::exception, so a handler for that type would miss it.
struct BadArguments {
    std::string reason;
};

// from_chars must use up the whole text, so "12x" is refused, as are "" and "+5", and a value too
// large for Number comes back as an error, not wrapped. Number is deduced from low and high, which
// therefore need the same type.
template <typename Number>
Number numberArgument(std::string_view name, std::string_view text, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw BadArguments{std::string{name} + " wants a whole number from " + std::to_string(low) +
                           " to " + std::to_string(high) + ", not '" + std::string{text} + "'"};
    }
    return value;
}

// Leaves i on the value, so that the loop in parseArguments goes on with the word after it. The
// word is taken whatever it looks like: in "--seed --help" the second word becomes the seed's
// text, and numberArgument refuses it.
std::string_view valueOf(const std::vector<std::string_view>& arguments, std::size_t& i) {
    if (i + 1 >= arguments.size()) throw BadArguments{std::string{arguments[i]} + " wants a value"};
    return arguments[++i];
}

void takeOption(const std::vector<std::string_view>& arguments, std::size_t& i, Options& options) {
    const std::string_view name = arguments[i];
    if (name == "--messages") {
        options.messages =
            numberArgument(name, valueOf(arguments, i), 0, std::numeric_limits<int>::max());
    } else if (name == "--seed") {
        options.seed = numberArgument(name, valueOf(arguments, i), std::uint32_t{0},
                                      std::numeric_limits<std::uint32_t>::max());
    } else if (name == "--groups") {
        options.groups = numberArgument(name, valueOf(arguments, i), 0, 1000);
    } else if (name == "--trailing") {
        options.trailing = numberArgument(name, valueOf(arguments, i), 0, vesk::recordLength - 1);
    } else {
        throw BadArguments{"unknown option " + std::string{name}};
    }
}

Options parseArguments(const std::vector<std::string_view>& arguments) {
    Options options;
    bool haveFile = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on after this, so a bad argument later on still ends in the error
            // message and not in the help.
            options.help = true;
        } else if (argument.starts_with("-") && argument != "-") {
            takeOption(arguments, i, options);
        } else if (haveFile) {
            throw BadArguments{"only one FILE may be given"};
        } else {
            options.file = argument;
            haveFile = true;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    Options options;
    try {
        options = parseArguments(arguments);
    } catch (const BadArguments& bad) {
        std::cerr << "vesk-sample: " << bad.reason << "\n" << usage;
        return 2;
    }
    if (options.help) {
        std::cout << usage;
        return 0;
    }
    try {
        // The messages are all built before writeDirectory is entered, so running out of memory
        // there leaves an existing file as it was.
        vesk::samples::writeDirectory(
            options.file,
            vesk::samples::realisticMessages(options.messages, options.seed, options.groups),
            options.trailing);
    } catch (const std::exception& failure) {
        std::cerr << "vesk-sample: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
