#include "devices/Estado.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quorvelt {

namespace {

void Junta(Leitura& l, Condicao c) {
  if (!l.Tem(c)) l.condicoes.push_back(c);
}

void Acrescenta(std::string& texto, std::string_view mais) {
  if (mais.empty()) return;
  if (!texto.empty()) texto += ", ";
  texto += mais;
}

// A paper sensor that says "out" says more than the one that says "nearly out".
void Arruma(Leitura& l) {
  if (l.Tem(Condicao::SemPapel)) {
    std::erase(l.condicoes, Condicao::PoucoPapel);
  }
}

bool Termina(std::string_view s, std::string_view fim) {
  return s.size() > fim.size() && s.substr(s.size() - fim.size()) == fim;
}

}  // namespace

std::string ComandoCups(const std::string& comando, const std::string& fila) {
  return "sudo /usr/sbin/" + comando + " " + fila;
}

bool Leitura::Tem(Condicao c) const {
  return std::find(condicoes.begin(), condicoes.end(), c) != condicoes.end();
}

Acao DecideAntes(const Leitura& l) {
  Acao a = Acao::Segue;
  for (Condicao c : l.condicoes) {
    if (c == Condicao::PoucoPapel || c == Condicao::Aviso) {
      a = Acao::Avisa;
    } else {
      return Acao::Recusa;
    }
  }
  return a;
}

namespace {

struct Parte {
  std::string problema, conserto;
};

// Each condition of the reading, in the operator's words, with its fix.
std::vector<Parte> Partes(const Leitura& l, const std::string& onde) {
  const bool servidor = l.fonte == Fonte::Servidor;
  const std::string impressora =
      servidor ? "a impressora da fila " + onde : "a impressora em " + onde;
  const std::string texto = l.texto.empty() ? std::string() : " (" + l.texto + ")";
  std::vector<Parte> r;
  for (Condicao c : l.condicoes) {
    switch (c) {
      case Condicao::SemPapel:
        r.push_back({impressora + " está sem papel", "coloque papel"});
        break;
      case Condicao::PoucoPapel:
        // "a impressora ..." after "de" contracts: "o papel da impressora".
        r.push_back({"o papel d" + impressora + " está no fim", "troque o rolo logo"});
        break;
      case Condicao::TampaAberta:
        r.push_back({impressora + " está com a tampa aberta", "feche a tampa"});
        break;
      case Condicao::Desligada:
        r.push_back(
            {impressora + (servidor ? " está desligada ou não responde" : " não responde") + texto,
             "confira se está ligada e o cabo"});
        break;
      case Condicao::Parada:
        r.push_back({"a fila " + onde + " está parada no servidor de impressão" + texto,
                     "libere-a com \"" + ComandoCups("cupsenable", onde) + "\""});
        break;
      case Condicao::NaoAceita:
        r.push_back({"a fila " + onde + " não está aceitando documentos",
                     "libere-a com \"" + ComandoCups("cupsaccept", onde) + "\""});
        break;
      case Condicao::Aviso:
        r.push_back({impressora + " avisa" + texto, ""});
        break;
      case Condicao::OutroErro:
        r.push_back({impressora + " informa um erro" + texto, "confira a impressora"});
        break;
    }
  }
  return r;
}

}  // namespace

std::string Descreve(const Leitura& l, const std::string& onde) {
  std::string r;
  for (const Parte& p : Partes(l, onde)) {
    if (!r.empty()) r += "; ";
    r += p.problema + (p.conserto.empty() ? "" : ": " + p.conserto);
  }
  if (r.empty()) {
    r = (l.fonte == Fonte::Servidor ? "a impressora da fila " : "a impressora em ") + onde +
        " está pronta";
  }
  // A printer that said nothing is not quoted.
  if (l.fonte == Fonte::Servidor) return r + " (segundo o servidor de impressão)";
  return l.respondeu ? r + " (segundo a própria impressora)" : r;
}

std::string Conserto(const Leitura& l, const std::string& onde) {
  std::string r;
  for (const Parte& p : Partes(l, onde)) {
    if (p.conserto.empty()) continue;
    if (!r.empty()) r += "; ";
    r += p.conserto;
  }
  return r;
}

// The reasons by their keyword, whatever the severity suffix the server gave them: a queue that
// says "offline-report" still cannot print.
Leitura LeFila(const AtributosFila& a, std::chrono::system_clock::time_point quando) {
  Leitura l;
  l.fonte = Fonte::Servidor;
  l.quando = quando;
  std::string avisos;
  bool mensagemUsada = false;
  for (const std::string& motivo : a.motivos) {
    std::string_view base = motivo;
    std::string_view nivel;
    for (std::string_view s : {"-error", "-warning", "-report"}) {
      if (Termina(base, s)) {
        nivel = s.substr(1);
        base.remove_suffix(s.size());
        break;
      }
    }
    if (base == "none" || base.empty()) continue;
    if (base == "media-empty" || base == "media-needed") {
      Junta(l, Condicao::SemPapel);
    } else if (base == "media-low") {
      Junta(l, Condicao::PoucoPapel);
    } else if (base == "door-open" || base == "cover-open" || base == "interlock-open") {
      Junta(l, Condicao::TampaAberta);
    } else if (base == "offline" || base == "shutdown") {
      Junta(l, Condicao::Desligada);
    } else if (base == "paused" || base == "moving-to-paused") {
      Junta(l, Condicao::Parada);
    } else if (nivel == "error") {
      Junta(l, Condicao::OutroErro);
      Acrescenta(avisos, motivo);
    } else if (base == "connecting-to-device" || base.starts_with("cups-waiting")) {
      // The server's own steps on the way to the device, not a state of the device.
    } else {
      Junta(l, Condicao::Aviso);
      Acrescenta(avisos, motivo);
    }
  }
  if (a.estado == 5) Junta(l, Condicao::Parada);
  if (!a.aceita) Junta(l, Condicao::NaoAceita);
  Arruma(l);
  if (!a.mensagem.empty() && !l.Pronta()) {
    l.texto = "\"" + a.mensagem + "\"";
    mensagemUsada = true;
  }
  if (!avisos.empty()) l.texto += (mensagemUsada ? ", " : "") + avisos;
  return l;
}

DecisaoTrabalho DecideTrabalho(const AtributosTrabalho& t, const std::string& fila,
                               const Leitura* daFila) {
  const auto tem = [&](std::string_view m) {
    return std::find(t.motivos.begin(), t.motivos.end(), m) != t.motivos.end();
  };
  std::string porque;
  if (!t.mensagem.empty()) porque = " (\"" + t.mensagem + "\")";
  const std::string cancelado =
      "; o documento foi cancelado, para que não saia mais tarde: imprima de novo";
  switch (t.estado) {
    case 9:
      return {Seguimento::Saiu, {}};
    case 4:
      return {Seguimento::Cancela, "o documento ficou retido na fila " + fila + porque + cancelado};
    case 6:
      return {Seguimento::Cancela, "a fila " + fila + " interrompeu o documento" + porque +
                                       cancelado + " depois de \"" +
                                       ComandoCups("cupsenable", fila) + "\""};
    case 7:
      return {Seguimento::Perdido,
              "o documento foi cancelado no servidor de impressão: imprima de novo"};
    case 8:
      return {Seguimento::Perdido,
              "o servidor de impressão abortou o documento" + porque + ": imprima de novo"};
    default:
      break;
  }
  if (tem("printer-stopped") ||
      (t.estado == kTrabalhoPendente && daFila && daFila->Tem(Condicao::Parada))) {
    return {Seguimento::Cancela, "a fila " + fila + " parou" + porque + cancelado +
                                     " depois de \"" + ComandoCups("cupsenable", fila) + "\""};
  }
  return {Seguimento::NaFila, {}};
}

std::string NaFilaAtras(const std::string& fila, int aFrente) {
  std::string r = "o documento está na fila " + fila;
  if (aFrente <= 0) return r + ", ainda não impresso";
  return r + " atrás de " + std::to_string(aFrente) + (aFrente == 1 ? " documento" : " documentos");
}

// Every answer to DLE EOT n has bits 1 and 4 set and bits 0 and 7 clear; a byte that does not
// is no status (line noise, or a printer that does not speak the language).
Leitura LeEscPos(const RespostasEscPos& r, std::chrono::system_clock::time_point quando) {
  Leitura l;
  l.fonte = Fonte::Aparelho;
  l.quando = quando;
  if (!r.impressora || !r.offline || !r.papel) {
    l.respondeu = false;
    Junta(l, Condicao::Desligada);
    l.texto = "sem resposta à pergunta de estado";
    return l;
  }
  for (std::uint8_t b : {*r.impressora, *r.offline, *r.papel}) {
    if ((b & escpos::kMascaraFixa) != escpos::kBitsFixos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      Junta(l, Condicao::OutroErro);
      Acrescenta(l.texto, std::string("resposta de estado inválida ") + hex);
    }
  }
  if (!l.Pronta()) return l;
  // Offline cause (n = 2): bit 2 cover open, bit 5 stopped at paper end, bit 6 an error.
  if (*r.offline & escpos::kTampaAberta) Junta(l, Condicao::TampaAberta);
  if (*r.offline & escpos::kParouSemPapel) Junta(l, Condicao::SemPapel);
  if (*r.offline & escpos::kErro) {
    Junta(l, Condicao::OutroErro);
    Acrescenta(l.texto, "erro na mecânica ou no corte");
  }
  // Roll paper sensor (n = 4): bits 5-6 paper end, bits 2-3 paper near end.
  if (*r.papel & escpos::kSemPapel) Junta(l, Condicao::SemPapel);
  if (*r.papel & escpos::kPapelAcabando) Junta(l, Condicao::PoucoPapel);
  // Printer (n = 1): bit 3 off line; said on its own only when no cause above explains it.
  if ((*r.impressora & escpos::kForaDeLinha) && DecideAntes(l) != Acao::Recusa) {
    Junta(l, Condicao::Desligada);
    Acrescenta(l.texto, "fora de linha");
  }
  Arruma(l);
  return l;
}

Leitura LeLinhasParalela(int linhas, std::chrono::system_clock::time_point quando) {
  Leitura l;
  l.fonte = Fonte::Aparelho;
  l.quando = quando;
  if (linhas & kLinhaSemPapel) Junta(l, Condicao::SemPapel);
  if (!(linhas & kLinhaSelecionada)) {
    Junta(l, Condicao::Desligada);
    l.texto = "não selecionada";
  }
  // A printer out of paper or off line also pulls the error line: said on its own only alone.
  if (!(linhas & kLinhaErro) && l.Pronta()) {
    Junta(l, Condicao::OutroErro);
    l.texto = "sinal de erro na porta paralela";
  }
  return l;
}

}  // namespace quorvelt
