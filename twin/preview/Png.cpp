// PNG, one bit a dot (black ink on white), deflated with zlib so the pictures stay small.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "twin/preview/Bibliotecas.h"
#include "twin/preview/Previa.h"

namespace quorvelt::previa {

namespace {

void Poe32(std::string& s, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void Bloco(const interno::Zlib& z, std::string& png, const char* tipo, const std::string& dados) {
  Poe32(png, static_cast<std::uint32_t>(dados.size()));
  std::string corpo = std::string(tipo, 4) + dados;
  png += corpo;
  Poe32(png, static_cast<std::uint32_t>(z.crc32(0L, reinterpret_cast<const Bytef*>(corpo.data()),
                                                static_cast<uInt>(corpo.size()))));
}

// The zlib stream's checksum (Adler-32) of what goes to the deflater, sixteen bytes a step
// where the processor has SSE2: the deflater itself runs raw, its bytes the same.
constexpr std::uint32_t kAdler = 65521;
constexpr std::size_t kAdlerBloco = 5552;  // the most bytes before the sums must be reduced

std::uint32_t Adler32(std::uint32_t adler, const unsigned char* p, std::size_t n) {
  std::uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  while (n > 0) {
    std::size_t bloco = std::min(n, kAdlerBloco);
    n -= bloco;
#if defined(__SSE2__)
    const std::size_t passos = bloco / 16;
    if (passos > 0) {
      // Per step of 16 bytes b0..b15 with s1 = S before it: s1 grows by their sum and s2 by
      // 16 S + 16 b0 + 15 b1 + ... + 1 b15. S is the block's s1 plus the steps before.
      const __m128i zero = _mm_setzero_si128();
      const __m128i pesosAltos = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i pesosBaixos = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i soma = zero, anteriores = zero, pesadas = zero;
      for (std::size_t k = 0; k < passos; ++k, p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        anteriores = _mm_add_epi32(anteriores, soma);
        soma = _mm_add_epi32(soma, _mm_sad_epu8(b, zero));
        pesadas = _mm_add_epi32(pesadas, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), pesosAltos));
        pesadas = _mm_add_epi32(pesadas, _mm_madd_epi16(_mm_unpackhi_epi8(b, zero), pesosBaixos));
      }
      auto total = [](__m128i v) {
        alignas(16) std::uint32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), v);
        return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
      };
      s2 += 16 * passos * s1 + 16 * total(anteriores) + total(pesadas);
      s1 += total(soma);
      bloco -= passos * 16;
    }
#endif
    for (; bloco > 0; --bloco) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= kAdler;
    s2 %= kAdler;
  }
  return static_cast<std::uint32_t>(s2 << 16 | s1);
}

}  // namespace

std::string Png(const Desenho& d, int pontosPorPolegada, std::string* erro) {
  if (d.Vazio()) return {};
  const int w = d.Largura(), h = d.Altura();
  const std::size_t passo = d.Passo();
  // Row by row into the deflater: the picture's bits are the PNG's once inverted (a set bit
  // is white there), after the filter byte of each row (none: runs of one byte deflate best).
  // As small a window as the picture needs (a small picture costs a small deflater), with the
  // whole picture still within reach of every match (zlib keeps 262 bytes of the window for
  // what comes next); the header names the smallest window that covers the picture, as libpng
  // writes it, so the file is the one libpng would write.
  const std::size_t cru = (1 + passo) * static_cast<std::size_t>(h);
  int janela = 9;
  while (janela < 15 && (std::size_t{1} << janela) < cru + 262) ++janela;
  int declarada = 8;
  while (declarada < 15 && (std::size_t{1} << declarada) < cru) ++declarada;
  std::string motivo;
  const interno::Zlib* zlib = interno::ZlibCarregada(motivo);
  z_stream zs{};
  if (zlib &&
      zlib->deflateInit2_(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -janela, 8, Z_DEFAULT_STRATEGY,
                          ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
    motivo = "o zlib não começou a comprimir";
  if (!motivo.empty()) {
    if (erro) *erro = motivo;
    return {};
  }
  struct Fim {
    const interno::Zlib& z;
    z_stream& zs;
    ~Fim() { z.deflateEnd(&zs); }
  } fim{*zlib, zs};
  // The output grows as it comes: a picture of a slip deflates to a few kilobytes. It opens
  // with the zlib header zlib writes for this window at the default level.
  std::string z(16384, '\0');
  unsigned cabecalho = (Z_DEFLATED + ((static_cast<unsigned>(declarada) - 8) << 4)) << 8 | 2 << 6;
  cabecalho += 31 - cabecalho % 31;
  z[0] = static_cast<char>(cabecalho >> 8);
  z[1] = static_cast<char>(cabecalho & 0xFF);
  std::size_t escrito = 2;
  std::uint32_t adler = 1;
  auto comprime = [&](int modo) {
    for (;;) {
      zs.next_out = reinterpret_cast<Bytef*>(z.data() + escrito);
      zs.avail_out = static_cast<uInt>(z.size() - escrito);
      const int rc = zlib->deflate(&zs, modo);
      escrito = z.size() - zs.avail_out;
      if (rc == Z_STREAM_ERROR) return false;
      if (modo == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0) return true;
      if (zs.avail_out == 0) z.resize(2 * z.size());
    }
  };
  // Rows go to the deflater some 32 KB at a time.
  const std::size_t porBloco = std::max<std::size_t>(1, 32768 / (1 + passo));
  std::vector<unsigned char> bloco(porBloco * (1 + passo));
  for (int y = 0; y < h;) {
    unsigned char* p = bloco.data();
    for (std::size_t k = 0; k < porBloco && y < h; ++k, ++y) {
      const std::uint8_t* origem = d.Linha(y);
      *p++ = 0;
      // Eight dots' bytes at a time: the inversion is the one pass over the picture before
      // the deflater's.
      std::size_t i = 0;
      for (; i + 8 <= passo; i += 8) {
        std::uint64_t oito;
        std::memcpy(&oito, origem + i, 8);
        oito = ~oito;
        std::memcpy(p + i, &oito, 8);
      }
      for (; i < passo; ++i) p[i] = static_cast<unsigned char>(~origem[i]);
      p += passo;
    }
    zs.next_in = bloco.data();
    zs.avail_in = static_cast<uInt>(p - bloco.data());
    adler = Adler32(adler, bloco.data(), static_cast<std::size_t>(p - bloco.data()));
    if (!comprime(Z_NO_FLUSH)) return {};
  }
  if (!comprime(Z_FINISH)) return {};
  z.resize(escrito);
  Poe32(z, adler);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  Poe32(ihdr, static_cast<std::uint32_t>(w));
  Poe32(ihdr, static_cast<std::uint32_t>(h));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  Bloco(*zlib, png, "IHDR", ihdr);
  // The device's resolution, so a viewer can show the label at its size.
  std::string phys;
  const auto porMetro = static_cast<std::uint32_t>(std::lround(pontosPorPolegada / 0.0254));
  Poe32(phys, porMetro);
  Poe32(phys, porMetro);
  phys += '\x01';
  Bloco(*zlib, png, "pHYs", phys);
  Bloco(*zlib, png, "IDAT", z);
  Bloco(*zlib, png, "IEND", "");
  return png;
}

}  // namespace quorvelt::previa
