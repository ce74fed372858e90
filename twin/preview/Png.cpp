// PNG, one bit a dot (black ink on white), deflated with zlib so the pictures stay small.

#include <zlib.h>

#include <cmath>

#include "twin/preview/Previa.h"

namespace quorvelt::previa {

namespace {

void Poe32(std::string& s, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void Bloco(std::string& png, const char* tipo, const std::string& dados) {
  Poe32(png, static_cast<std::uint32_t>(dados.size()));
  std::string corpo = std::string(tipo, 4) + dados;
  png += corpo;
  Poe32(png, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(corpo.data()),
                                              static_cast<uInt>(corpo.size()))));
}

}  // namespace

std::string Png(const Desenho& d, int pontosPorPolegada) {
  if (d.Vazio()) return {};
  const int w = d.Largura(), h = d.Altura();
  const std::size_t porLinha = 1 + (static_cast<std::size_t>(w) + 7) / 8;
  std::string cru(porLinha * static_cast<std::size_t>(h), '\0');
  for (int y = 0; y < h; ++y) {
    char* linha = cru.data() + porLinha * static_cast<std::size_t>(y);
    linha[0] = 0;  // no filter
    for (int x = 0; x < w; ++x) {
      // Grey 1 bit: 1 is white, so a dot without ink sets its bit.
      if (!d.Tinta(x, y))
        linha[1 + x / 8] = static_cast<char>(linha[1 + x / 8] | (0x80 >> (x % 8)));
    }
  }
  uLongf tam = compressBound(static_cast<uLong>(cru.size()));
  std::string z(tam, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &tam,
                reinterpret_cast<const Bytef*>(cru.data()), static_cast<uLong>(cru.size()),
                9) != Z_OK)
    return {};
  z.resize(tam);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Poe32(ihdr, static_cast<std::uint32_t>(w));
  Poe32(ihdr, static_cast<std::uint32_t>(h));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  Bloco(png, "IHDR", ihdr);
  // The device's resolution, so a viewer can show the label at its size.
  std::string phys;
  const auto porMetro = static_cast<std::uint32_t>(std::lround(pontosPorPolegada / 0.0254));
  Poe32(phys, porMetro);
  Poe32(phys, porMetro);
  phys += '\x01';
  Bloco(png, "pHYs", phys);
  Bloco(png, "IDAT", z);
  Bloco(png, "IEND", "");
  return png;
}

}  // namespace quorvelt::previa
