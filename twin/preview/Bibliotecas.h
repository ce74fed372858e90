#pragma once
// zlib (the PNG's deflater) and libqrencode (a receipt's QR codes) are mapped at the first
// picture that needs them, not by every start of the program: a slip batch, a check or a card
// draws no picture, and mapping the two libraries was a tenth of such a process.

#include <qrencode.h>
#include <zlib.h>

#include <string>

namespace quorvelt::previa::interno {

struct Zlib {
  decltype(&::deflateInit2_) deflateInit2_;
  decltype(&::deflate) deflate;
  decltype(&::deflateEnd) deflateEnd;
  decltype(&::crc32) crc32;
};

struct Qrencode {
  decltype(&::QRcode_encodeData) encodeData;
  decltype(&::QRcode_free) free;
};

// The library's functions, or nullptr with the reason in `erro` (the library is not
// installed, or lacks one of them). Mapped once per process, whichever thread asks first.
const Zlib* ZlibCarregada(std::string& erro);
const Qrencode* QrencodeCarregada(std::string& erro);

}  // namespace quorvelt::previa::interno
