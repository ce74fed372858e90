#pragma once
// The store's keys, once: every section and key the component reads or writes, its kind of
// value, its default and what it means. `modprint config` checks a key and its value against
// it, and the guides (the README's store table, quorvelt.ini(5)) are held to it by a test.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelt {

// The sections and keys the code names.
namespace chave {
inline constexpr const char* kImpressora = "Impressora";
inline constexpr const char* kSalao = "Salao";
inline constexpr const char* kImpCart = "ImpCart";
inline constexpr const char* kCaixinha = "Caixinha";
inline constexpr const char* kComm = "Comm";
inline constexpr const char* kSerial = "Serial";
inline constexpr const char* kTipo = "Tipo";
inline constexpr const char* kCheque = "Cheque";
inline constexpr const char* kFlaCaixinha = "FlaCaixinha";
inline constexpr const char* kListaCheque = "Lista de Cheque";
inline constexpr const char* kPortas = "Portas";
inline constexpr const char* kSistema = "Sistema";
inline constexpr const char* kImpressoras = "Impressoras";
inline constexpr const char* kEstado = "Estado";
inline constexpr const char* kEsperaCups = "EsperaCUPS";
inline constexpr const char* kDiario = "Diario";
inline constexpr const char* kValidade = "Validade";
inline constexpr const char* kValidadeCheque = "ValidadeCheque";
inline constexpr const char* kCheques = "Cheques";
inline constexpr const char* kDetalhes = "Detalhes";
inline constexpr const char* kGuarda = "Guarda";
inline constexpr const char* kAgente = "Agente";
}  // namespace chave

// What a key holds, as `modprint config` checks a value before it is stored.
enum class TipoChave {
  Codigo,       // one of the whole numbers in `codigos`
  SimNao,       // "S" or "N"
  Porta,        // the serial port number: 1 to 16, or -1 for none
  Linha,        // the serial line, "speed,parity,data,stop"
  Dispositivo,  // an absolute device path, or socket://HOST:PORT (rfc2217:// where `rede`)
  Pasta,        // empty, or an absolute folder path
  Pergunta,     // "escpos" or "nenhum"
  Segundos,     // a whole number of seconds, 0 to 3600
  Horas,        // a whole number of hours, 0 to 1000000 (0: for ever)
  Dias,         // a whole number of days, 0 to 100000 (0: for ever)
  Texto,        // any text
  Arquivo,      // empty, or an absolute file path
  Corretor,     // an MQTT broker's address: mqtt://, mqtts://, ws:// or wss:// HOST[:PORT]
};

struct Chave {
  const char* secao;
  const char* chave;  // a numbered family's stem ("COM") when `ate` > 0
  int ate;            // a numbered family: chave + 1 .. chave + ate ("COM1" .. "COM16")
  TipoChave tipo;
  const char* codigos;  // the codes a Codigo takes, blank-separated ("0 1"); else ""
  const char* padrao;   // the default, as the documentation shows it
  const char* sentido;  // what it means, in one line
  bool rede = false;    // a Dispositivo that may also be an RFC 2217 device server
};

// The table, in the documentation's order.
std::span<const Chave> TabelaChaves();

// The row of a key, its section and key found whatever their case; null for a key the
// component does not know.
const Chave* ProcuraChave(std::string_view secao, std::string_view chave);

// The key's name as the documentation writes it: "COM1 … COM16" for a family.
std::string NomeChave(const Chave& c);

// Every known key spelled out, "Secao/Chave", a family's members one by one.
std::vector<std::string> ChavesConhecidas();

// The known "Secao/Chave" nearest to what was typed (fewest edits, case aside); `edicoes`, when
// given, gets how many edits away it is.
std::string ChaveMaisProxima(std::string_view secao, std::string_view chave,
                             std::size_t* edicoes = nullptr);

// Why `valor` does not fit the key, in Portuguese, or nothing when it fits. A Linha is only
// checked here for its shape; its reader (devices/LinhaSerial.h) has the last word.
std::optional<std::string> ConfereValor(const Chave& c, std::string_view valor);

}  // namespace quorvelt
