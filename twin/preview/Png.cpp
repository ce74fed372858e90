// PNG, one bit a dot (black ink on white), deflated with zlib so the pictures stay small.

#include <zlib.h>

#include <cmath>
#include <vector>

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
  const std::size_t passo = d.Passo();
  // Row by row into the deflater: the picture's bits are the PNG's once inverted (a set bit
  // is white there), after the filter byte of each row (none: runs of one byte deflate best).
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  std::string z;
  std::vector<unsigned char> linha(1 + passo), saida(1 << 16);
  bool ok = true;
  for (int y = 0; y <= h && ok; ++y) {
    const bool fim = y == h;
    if (!fim) {
      const std::uint8_t* origem = d.Linha(y);
      linha[0] = 0;
      for (std::size_t i = 0; i < passo; ++i) linha[1 + i] = static_cast<unsigned char>(~origem[i]);
      zs.next_in = linha.data();
      zs.avail_in = static_cast<uInt>(linha.size());
    }
    int rc = Z_OK;
    do {
      zs.next_out = saida.data();
      zs.avail_out = static_cast<uInt>(saida.size());
      rc = deflate(&zs, fim ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      z.append(reinterpret_cast<const char*>(saida.data()), saida.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (fim && rc != Z_STREAM_END));
  }
  deflateEnd(&zs);
  if (!ok) return {};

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
