#include "settings/Chaves.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quorvelt {

namespace {

using enum TipoChave;
using namespace chave;

constexpr Chave kTabela[] = {
    {kImpressora, kCaixinha, 0, Codigo, "0 1", "1",
     "tip-slip printer: 0 serial slip printer, 1 Epson TM-U675 installed as \"ImpCheque\""},
    {kImpressora, kComm, 0, Linha, "", "9600,n,8,1",
     "serial line settings: speed, parity (n e o m s), data bits (5-8), stop bits (1, 1.5, 2)"},
    {kImpressora, kCheque, 0, Codigo, "0 1", "0",
     "check printer: 0 serial check printer, 1 the page printer \"ImpChq\""},
    {kImpressora, kListaCheque, 0, Codigo, "0 1 2", "–",
     "printer of the check list (\"Relação de Diversas\"): 0 Normal, 1 Serial, 2 Epson; only "
     "stored, never read at start-up"},
    {kSalao, kSerial, 0, Porta, "", "(empty = 0)",
     "serial port: 1-4 for COM1-COM4 (up to 16 with Portas), -1 none"},
    {kSalao, kFlaCaixinha, 0, SimNao, "", "(empty)",
     "\"S\" tip slips wanted, \"N\" not; empty: the start-up asks"},
    {kImpCart, kTipo, 0, Codigo, "0 1 2 3", "1",
     "card printer: 0 PPLB (modelo1), 1 PPLB (modelo2), 2 PPLA on LPT1:, 3 Laser page"},
    {kPortas, "COM", 16, Dispositivo, "", "/dev/ttyS0 …",
     "the serial device behind each port number, or socket://HOST:PORT / rfc2217://HOST:PORT for "
     "a serial device server",
     true},
    {kPortas, "LPT1", 0, Dispositivo, "", "/dev/lp0",
     "the device (or file) behind \"LPT1:\", or socket://HOST:PORT for a network printer's raw "
     "port"},
    {kSistema, kImpressoras, 0, Pasta, "", "(empty)",
     "empty: the system's CUPS printers; a directory: folder printers"},
    {kEstado, "COM", 4, Pergunta, "", "nenhum",
     "escpos: the printer on that port is asked its real-time status (DLE EOT 1, 2, 4) before "
     "and after each document; nenhum (or absent): nothing is asked"},
    {kEstado, "LPT1", 0, Pergunta, "", "nenhum", "the same for the printer on LPT1"},
    {kEstado, kEsperaCups, 0, Segundos, "", "0",
     "seconds a document on a CUPS queue is followed until it comes out; 0: its state is read "
     "once, right after the server took it"},
    {kDiario, kValidade, 0, Horas, "", "24",
     "hours a document key of a tip-slip batch or a card holds; 0: for ever"},
    {kDiario, kValidadeCheque, 0, Horas, "", "0",
     "hours a check's document key holds; 0: for ever"},
    {kDiario, kCheques, 0, SimNao, "", "N",
     "\"S\": a check whose number was already printed is a document with the key "
     "cheque-NUMERO, printed once"},
    {kDiario, kDetalhes, 0, SimNao, "", "N",
     "\"S\": the journal's summary of a document carries its amounts and names"},
    {kDiario, kGuarda, 0, Dias, "", "90",
     "days a document's row stays in the journal; 0: for ever"},
    {kAgente, "Broker", 0, Corretor, "", "(empty)",
     "the broker modprint agente connects to: mqtt://HOST:PORT, or mqtts://HOST:PORT with TLS"},
    {kAgente, "Estacao", 0, Texto, "", "(empty)",
     "this station's name on the broker (one topic level: no /, + or #)"},
    {kAgente, "Usuario", 0, Texto, "", "(empty)", "the station's user on the broker"},
    {kAgente, "ArquivoSenha", 0, Arquivo, "", "(empty)",
     "the file holding the broker password (mode 0600); the password is never in the store"},
    {kAgente, "ArquivoChave", 0, Arquivo, "", "(empty)",
     "the file holding the station's signing key (mode 0600: refused if the group or others "
     "may read it)"},
    {kAgente, "Prefixo", 0, Texto, "", "quorvelt", "the topics' first levels: PREFIXO/ESTACAO/…"},
    {kAgente, "Certificado", 0, Arquivo, "", "(empty)",
     "the authorities' file the broker's certificate is checked against (mqtts); empty: the "
     "system's"},
    {kAgente, "Protocolo", 0, Codigo, "311 5", "311",
     "the MQTT version spoken to the broker: 311 (3.1.1, any broker) or 5 (MQTT 5)"},
    {kAgente, "Prazo", 0, Segundos, "", "120",
     "seconds an operator's box relayed to the page waits for its answer; none: the job is "
     "refused"},
};

std::string Maiusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

bool Igual(std::string_view a, std::string_view b) {
  return Maiusculas(a) == Maiusculas(b);
}

std::optional<int> Inteiro(std::string_view t) {
  int n = 0;
  const auto [fim, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return n;
}

// Edits (insert, delete, replace) from one text to the other.
std::size_t Distancia(std::string_view a, std::string_view b) {
  std::vector<std::size_t> linha(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) linha[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = linha[0];
    linha[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t acima = linha[j];
      linha[j] = std::min({linha[j] + 1, linha[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = acima;
    }
  }
  return linha[b.size()];
}

bool Absoluto(std::string_view v) {
  return !v.empty() && v.front() == '/';
}

// "socket://HOST:PORT": a host and a port from 1 to 65535.
bool Endereco(std::string_view v, std::string_view esquema) {
  if (!v.starts_with(esquema)) return false;
  v.remove_prefix(esquema.size());
  const std::size_t dois = v.rfind(':');
  if (dois == std::string_view::npos || dois == 0) return false;
  const auto porta = Inteiro(v.substr(dois + 1));
  return porta && *porta >= 1 && *porta <= 65535;
}

}  // namespace

std::span<const Chave> TabelaChaves() {
  return kTabela;
}

const Chave* ProcuraChave(std::string_view secao, std::string_view chave) {
  for (const Chave& c : kTabela) {
    if (!Igual(secao, c.secao)) continue;
    if (c.ate == 0) {
      if (Igual(chave, c.chave)) return &c;
      continue;
    }
    const std::string_view tronco(c.chave);
    if (chave.size() <= tronco.size() || !Igual(chave.substr(0, tronco.size()), tronco)) continue;
    const std::string_view numero = chave.substr(tronco.size());
    const auto n = Inteiro(numero);
    // "COM01" is no port's name.
    if (n && numero.front() != '0' && *n >= 1 && *n <= c.ate) return &c;
  }
  return nullptr;
}

std::string NomeChave(const Chave& c) {
  if (c.ate == 0) return c.chave;
  return std::string(c.chave) + "1 … " + c.chave + std::to_string(c.ate);
}

std::vector<std::string> ChavesConhecidas() {
  std::vector<std::string> r;
  for (const Chave& c : kTabela) {
    if (c.ate == 0) {
      r.push_back(std::string(c.secao) + "/" + c.chave);
      continue;
    }
    for (int n = 1; n <= c.ate; ++n)
      r.push_back(std::string(c.secao) + "/" + c.chave + std::to_string(n));
  }
  return r;
}

std::string ChaveMaisProxima(std::string_view secao, std::string_view chave, std::size_t* edicoes) {
  const std::string procurada = Maiusculas(secao) + "/" + Maiusculas(chave);
  std::string melhor;
  std::size_t menor = std::string::npos;
  for (const std::string& k : ChavesConhecidas()) {
    const std::size_t d = Distancia(procurada, Maiusculas(k));
    if (d < menor) {
      menor = d;
      melhor = k;
    }
  }
  if (edicoes) *edicoes = menor;
  return melhor;
}

std::optional<std::string> ConfereValor(const Chave& c, std::string_view v) {
  switch (c.tipo) {
    case Codigo: {
      const std::string codigos(c.codigos);
      const auto n = Inteiro(v);
      std::string lista;
      bool achou = false;
      for (std::size_t i = 0; i < codigos.size(); ++i) {
        if (codigos[i] == ' ') continue;
        const std::size_t fim = std::min(codigos.find(' ', i), codigos.size());
        const std::string codigo = codigos.substr(i, fim - i);
        if (n && std::to_string(*n) == v && codigo == v) achou = true;
        lista += (lista.empty() ? "" : fim == codigos.size() ? " ou " : ", ") + codigo;
        i = fim;
      }
      if (achou) return std::nullopt;
      return "o código deve ser " + lista;
    }
    case SimNao:
      if (v == "S" || v == "N") return std::nullopt;
      return "a resposta deve ser S (sim) ou N (não)";
    case Porta: {
      const auto n = Inteiro(v);
      if (n && std::to_string(*n) == v && (*n == -1 || (*n >= 1 && *n <= 16))) return std::nullopt;
      return "a porta deve ser um número de 1 a 16 (COM1 a COM16), ou -1 para nenhuma";
    }
    case Linha:
      return std::nullopt;
    case Dispositivo:
      if (Absoluto(v) || Endereco(v, "socket://") || (c.rede && Endereco(v, "rfc2217://")))
        return std::nullopt;
      return std::string(
                 "o dispositivo deve ser um caminho absoluto (/dev/...) ou socket://HOST:PORTA") +
             (c.rede ? " ou rfc2217://HOST:PORTA" : "");
    case Pasta:
      if (v.empty() || Absoluto(v)) return std::nullopt;
      return "a pasta deve ser um caminho absoluto, ou vazia para as impressoras do sistema";
    case Pergunta:
      if (v == "escpos" || v == "nenhum") return std::nullopt;
      return "o valor deve ser escpos ou nenhum";
    case Segundos: {
      const auto n = Inteiro(v);
      if (n && std::to_string(*n) == v && *n >= 0 && *n <= 3600) return std::nullopt;
      return "o valor deve ser um número inteiro de segundos, de 0 a 3600";
    }
    case Horas:
    case Dias: {
      const int maximo = c.tipo == Horas ? 1'000'000 : 100'000;
      const auto n = Inteiro(v);
      if (n && std::to_string(*n) == v && *n >= 0 && *n <= maximo) return std::nullopt;
      return std::string("o valor deve ser um número inteiro de ") +
             (c.tipo == Horas ? "horas, de 0 a 1000000" : "dias, de 0 a 100000") +
             " (0: para sempre)";
    }
    case Texto:
      return std::nullopt;
    case Arquivo:
      if (v.empty() || Absoluto(v)) return std::nullopt;
      return "o arquivo deve ser um caminho absoluto";
    case Corretor:
      for (const char* esquema : {"mqtt://", "mqtts://", "ws://", "wss://"}) {
        if (v.starts_with(esquema) && v.size() > std::string_view(esquema).size()) {
          return std::nullopt;
        }
      }
      return "o corretor deve ser mqtt://MAQUINA:PORTA ou mqtts://MAQUINA:PORTA";
  }
  return std::nullopt;
}

}  // namespace quorvelt
