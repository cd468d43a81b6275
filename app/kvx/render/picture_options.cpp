/*
 * Reads picture options from text: the file format from a path's extension, the size from two
 * numbers with an x between them. Both parsers return false for what they do not accept and write
 * their result only on success.
 */
#include "app/kvx/render/picture_options.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace kvx {

bool PictureFormatForPath(const std::string& path, PictureFormat& format) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: in out.v2/picture the dot is at 3 and the
    // slash at 6, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png") {
        format = PictureFormat::Png;
    } else if (extension == "svg") {
        format = PictureFormat::Svg;
    } else if (extension == "pdf") {
        format = PictureFormat::Pdf;
    } else {
        return false;
    }
    return true;
}

bool ParsePictureSize(const std::string& text, PictureSize& size, std::string& error) {
    const std::size_t x = text.find_first_of("xX");
    const auto side = [](const std::string& digits, int& value) {
        // Five digits at most keep stoi from overflowing; 99999 still converts and then fails the
        // range check.
        if (digits.empty() || digits.size() > 5) return false;
        // Also refuses signs, spaces and a second x: 800x600x2 leaves 600x2 as the height.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        value = std::stoi(digits);
        return value >= MIN_PICTURE_SIDE && value <= MAX_PICTURE_SIDE;
    };
    PictureSize parsed;
    if (x == std::string::npos || !side(text.substr(0, x), parsed.width) ||
        !side(text.substr(x + 1), parsed.height)) {
        std::ostringstream message;
        message << "picture size '" << text << "' is not WIDTHxHEIGHT with sides from "
                << MIN_PICTURE_SIDE << " to " << MAX_PICTURE_SIDE << " pixels";
        error = message.str();
        return false;
    }
    size = parsed;
    return true;
}

}  // namespace kvx
