#pragma once

// Text in another charset through the C library's iconv: an outside reference for the
// engine's own code conversion (tests only).
#include <iconv.h>

#include <stdexcept>
#include <string>

namespace yk_test {

/// `text` converted from `from` to `to`; throws std::runtime_error when iconv refuses
/// any of it.
inline std::string iconv_text(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no iconv from ") + from + " to " + to);
    std::string in = text, out(4 * text.size() + 8, '\0');
    char* inp = in.data();
    char* outp = out.data();
    size_t inleft = in.size(), outleft = out.size();
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inleft != 0) throw std::runtime_error("iconv cannot convert the text");
    out.resize(out.size() - outleft);
    return out;
}

/// GBK bytes of UTF-8 text, by iconv.
inline std::string gbk(const std::string& utf8) { return iconv_text(utf8, "UTF-8", "GBK"); }

}  // namespace yk_test
