#include "devices/LinhaSerial.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

// A field of the line-settings text may be padded with spaces and tabs alike.
std::string_view SemEspacosNemTabs(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int> Inteiro(std::string_view s) {
  int v = 0;
  const auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || fim != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

[[noreturn]] void Recusa(const std::string& texto, const char* motivo) {
  throw Falha(erro::kValorInvalido, erro::Mensagem(erro::kValorInvalido) + " (\"" +
                                        utf8::SemControles(texto) + "\": " + motivo + ")");
}

}  // namespace

bool VelocidadeConhecida(int bps) {
  for (const int v : kVelocidades) {
    if (v == bps) return true;
  }
  return false;
}

double LinhaSerial::BytesPorSegundo() const {
  const double bits = 1.0 + dados + (paridade == 'n' ? 0 : 1) + paradasVezes2 / 2.0;
  return velocidade / bits;
}

LinhaSerial LeSettings(const std::string& texto) {
  std::vector<std::string_view> campos;
  std::string_view resto = texto;
  for (;;) {
    const auto virgula = resto.find(',');
    campos.push_back(SemEspacosNemTabs(resto.substr(0, virgula)));
    if (virgula == std::string_view::npos) break;
    resto.remove_prefix(virgula + 1);
  }
  if (campos.size() != 4) Recusa(texto, "esperado velocidade,paridade,dados,parada");

  LinhaSerial l;
  const auto vel = Inteiro(campos[0]);
  if (!vel || !VelocidadeConhecida(*vel)) Recusa(texto, "velocidade não suportada");
  l.velocidade = *vel;

  const std::string_view letras = "neomsNEOMS";
  if (campos[1].size() != 1 || letras.find(campos[1][0]) == std::string_view::npos)
    Recusa(texto, "paridade deve ser n, e, o, m ou s");
  l.paridade = static_cast<char>(letras[letras.find(campos[1][0]) % 5]);

  const auto dados = Inteiro(campos[2]);
  if (!dados || *dados < 5 || *dados > 8) Recusa(texto, "bits de dados de 5 a 8");
  l.dados = *dados;

  if (campos[3] == "1") {
    l.paradasVezes2 = 2;
  } else if (campos[3] == "1.5") {
    l.paradasVezes2 = 3;
  } else if (campos[3] == "2") {
    l.paradasVezes2 = 4;
  } else {
    Recusa(texto, "bits de parada 1, 1.5 ou 2");
  }
  // The UART makes 1.5 stop bits only with 5 data bits, and 2 only with 6 or more.
  if (l.paradasVezes2 == 3 && l.dados != 5) Recusa(texto, "1.5 bits de parada só com 5 bits");
  if (l.paradasVezes2 == 4 && l.dados == 5) Recusa(texto, "2 bits de parada não com 5 bits");
  return l;
}

std::string TextoLinha(const LinhaSerial& linha) {
  const char* paradas = linha.paradasVezes2 == 3 ? "1.5" : linha.paradasVezes2 == 4 ? "2" : "1";
  return std::to_string(linha.velocidade) + "," + linha.paridade + "," +
         std::to_string(linha.dados) + "," + paradas;
}

}  // namespace quorvelt
