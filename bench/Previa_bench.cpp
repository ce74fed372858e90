// The preview's cost against the floor of writing its pictures: the same pixels written as PNG
// by libpng alone (1 bit, grey, its default compression). Those defaults are the preview's own
// settings: no filter (libpng's choice under 8 bits a dot), level 6, the default strategy, the
// window cut to the picture's size; both streams deflate to the same bytes. previa reads the
// stream, draws every piece of paper and writes each picture; the anchor only encodes pictures
// already drawn, their rows inverted beforehand.
// Documents: a receipt of 60 lines with a bar code and a QR code, a tip-slip batch of 40
// slips, a check leaf, a PPLB card.

#include <benchmark/benchmark.h>
#include <png.h>

#include <string>
#include <vector>

#include "jobs/Carteirinha.h"
#include "twin/preview/Previa.h"

namespace {

using namespace quorvelt;
using namespace std::string_literals;

std::string Recibo() {
  std::string s =
      "\x1b@\x1b"
      "a\x01\x1d!\x11SALAO BELA VISTA\n\x1d!\x00\x1b"
      "a\x00"s;
  for (int i = 0; i < 60; ++i)
    s += "Corte e escova " + std::to_string(i) + "                    45,00\n";
  s += "\x1dh\x50\x1dw\x02\x1dH\x02\x1dk\x43\x0c"
       "789123456789"s;
  const std::string qr = "https://quorvelt.test/caixinha/000123";
  s += "\x1d(k\x03\x00"
       "1C\x04"s;
  s += "\x1d(k"s + static_cast<char>(qr.size() + 3) +
       "\x00"
       "1P0"s +
       qr;
  s += "\x1d(k\x03\x00"
       "1Q0"s;
  s += "\n\n\x1dVB\x00"s;
  return s;
}

std::string Caixinhas() {
  std::string s;
  for (int i = 0; i < 40; ++i) {
    s += "SALAO BELA VISTA            " + std::to_string(100000 + i) + "\r\n";
    s += "07/03/24 10:11:12           R$ 15,00\r\n";
    s += "------------------------------------\r\n";
    s += "Obrigado, Ana!\r\n\r\n\r\n\r\n\f";
  }
  return s;
}

std::string Cheque() {
  return "\x1b@\x1b"
         "3\x14\x1b!\x01\x1b"
         "C\x0e\x1b"
         "c0\x04" +
         std::string(68, ' ') +
         "***1.234,56***\n\n\n\x1b"
         "3\x12MIL DUZENTOS E TRINTA E QUATRO REAIS E CINQUENTA E\n\n"
         "SEIS CENTAVOS\n\nSALAO BELA VISTA LTDA\n\n" +
         std::string(27, ' ') + "SAO PAULO            07          MARCO          24\f";
}

std::string Cartao() {
  std::string s;
  for (const auto& l : LinhasPplb(false, "000123", "Ana Maria")) s += l + "\r\n";
  return s;
}

const std::string& Documento(int n) {
  static const std::string docs[] = {Recibo(), Caixinhas(), Cheque(), Cartao()};
  return docs[n];
}
const char* kNomes[] = {"recibo", "caixinhas", "cheque", "cartao"};

// The whole preview: read, draw, one PNG per piece of paper.
void BM_Previa(benchmark::State& st) {
  const std::string& doc = Documento(static_cast<int>(st.range(0)));
  std::size_t bytes = 0;
  for (auto _ : st) {
    previa::Opcoes o;
    o.entrega = [&](previa::Pagina&& p) {
      bytes += previa::Png(p.desenho, p.pontosPorPolegada).size();
    };
    const previa::Resultado r = previa::Adivinha(doc, o);
    benchmark::DoNotOptimize(r.desenhadas);
  }
  st.SetLabel(kNomes[st.range(0)]);
  benchmark::DoNotOptimize(bytes);
}

void Escreve(png_structp png, png_bytep dados, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(dados), n);
}
void Nada(png_structp) {}

// The anchor: the same pictures, drawn beforehand, written by libpng alone.
void BM_Libpng(benchmark::State& st) {
  const std::string& doc = Documento(static_cast<int>(st.range(0)));
  const previa::Resultado r = previa::Adivinha(doc);
  // libpng takes rows with a set bit for white: the pictures' rows inverted, once.
  std::vector<std::vector<std::vector<png_byte>>> linhas;
  for (const auto& p : r.paginas) {
    auto& l = linhas.emplace_back();
    for (int y = 0; y < p.desenho.Altura(); ++y) {
      const std::uint8_t* o = p.desenho.Linha(y);
      l.emplace_back(o, o + p.desenho.Passo());
      for (auto& b : l.back()) b = static_cast<png_byte>(~b);
    }
  }
  std::size_t bytes = 0;
  for (auto _ : st) {
    bytes = 0;
    for (std::size_t k = 0; k < r.paginas.size(); ++k) {
      std::string saida;
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_set_write_fn(png, &saida, Escreve, Nada);
      const auto& d = r.paginas[k].desenho;
      png_set_IHDR(png, info, static_cast<png_uint_32>(d.Largura()),
                   static_cast<png_uint_32>(d.Altura()), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      const auto porMetro = static_cast<png_uint_32>(r.paginas[k].pontosPorPolegada / 0.0254 + 0.5);
      png_set_pHYs(png, info, porMetro, porMetro, PNG_RESOLUTION_METER);
      png_write_info(png, info);
      for (auto& l : linhas[k]) png_write_row(png, l.data());
      png_write_end(png, info);
      png_destroy_write_struct(&png, &info);
      bytes += saida.size();
    }
  }
  st.counters["bytes"] = static_cast<double>(bytes);
  st.SetLabel(kNomes[st.range(0)]);
}

BENCHMARK(BM_Previa)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libpng)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The two halves of the preview apart: reading and drawing alone, and writing alone.
void BM_SoDesenho(benchmark::State& st) {
  const std::string& doc = Documento(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    previa::Opcoes o;
    o.entrega = [](previa::Pagina&& p) { benchmark::DoNotOptimize(p.desenho.Altura()); };
    benchmark::DoNotOptimize(previa::Adivinha(doc, o).desenhadas);
  }
  st.SetLabel(kNomes[st.range(0)]);
}
void BM_SoPng(benchmark::State& st) {
  const previa::Resultado r = previa::Adivinha(Documento(static_cast<int>(st.range(0))));
  std::size_t bytes = 0;
  for (auto _ : st) {
    bytes = 0;
    for (const auto& p : r.paginas) bytes += previa::Png(p.desenho, p.pontosPorPolegada).size();
  }
  st.counters["bytes"] = static_cast<double>(bytes);
  long pontos = 0;
  for (const auto& p : r.paginas)
    pontos += static_cast<long>(p.desenho.Largura()) * p.desenho.Altura();
  st.counters["pontos"] = static_cast<double>(pontos);
  st.SetLabel(kNomes[st.range(0)]);
}
BENCHMARK(BM_SoDesenho)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoPng)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
}  // namespace
