// modprint testar [DISPOSITIVO [SALAO]]: without a device, the serial port test of the settings
// dialog's "Testar", on COM1 to COM4 with the stored line settings; with one, a short test
// document on that device in its own language, and what the device said after it.

#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ComDiario.h"
#include "control/ModPrint.h"
#include "devices/ConsultaEstado.h"
#include "devices/Plataforma.h"
#include "devices/TestePortas.h"
#include "jobs/Teste.h"
#include "platform/Falha.h"
#include "settings/Compartilhadas.h"
#include "settings/Retrato.h"
#include "text/Numero.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

int TestaPortasDoDialogo() {
  ModPrint controle;  // start-up loads the line settings from the store
  Plataforma& p = PlataformaPadrao();
  // The dialog's own port, not the control's.
  const auto comm = p.NovaSerial();
  // The operator's boxes carry the standard messages; the technician reads here which device
  // failed and why.
  const int recebidas = TestaPortas(*comm, RetratoAtual().comm, p.operador, p.eventos,
                                    [](std::int16_t porta, const std::string& descricao) {
                                      std::cerr << "modprint testar: COM" << porta << ": "
                                                << utf8::SemControles(descricao) << "\n";
                                    });
  return Status(recebidas == 4);
}

// "COM1".."COM16" as its number, or 0.
std::int16_t NumeroCom(const std::string& d) {
  if (!d.starts_with("COM") || d.size() < 4 || d.size() > 5 || d[3] == '0') return 0;
  for (std::size_t i = 3; i < d.size(); ++i) {
    if (d[i] < '0' || d[i] > '9') return 0;
  }
  const int n = std::stoi(d.substr(3));
  return n <= 16 ? static_cast<std::int16_t>(n) : 0;
}

int Roda(const std::vector<std::string>& args) {
  const Verbo& v = VerboChamado("testar");
  if (args.empty()) return TestaPortasDoDialogo();
  if (args.size() > 2 || args[0].empty()) return ErroDeUso(v, "DISPOSITIVO [SALAO]");
  const std::string& dispositivo = args[0];
  if (dispositivo.starts_with("COM") && NumeroCom(dispositivo) == 0) {
    return ErroDeUso(
        v, "porta serial inválida: " + utf8::SemControles(dispositivo) + " (COM1 a COM16)");
  }
  // Nothing asked, nothing stored: the settings as the store holds them.
  Plataforma& p = PlataformaPadrao();
  Retrato r = RetratoDoArmazem(p.armazem);
  if (const std::int16_t n = NumeroCom(dispositivo)) {
    r.serial = n;
    r.escposSerial = n <= 4 && FalaEscPos(p.armazem, dispositivo);
  }
  r.escposLpt1 = FalaEscPos(p.armazem, "LPT1");
  const auto comm = p.NovaSerial();
  const std::string salao = args.size() == 2 ? args[1] : "Salão de Teste";
  try {
    // The test document is one more document of the journal, of the kind "teste".
    Pedido pedido;
    pedido.tipo = diario::Tipo::Teste;
    pedido.aparelho = utf8::Valido(utf8::SemControles(dispositivo));
    pedido.resumo = "teste de " + pedido.aparelho;
    pedido.sujeito = "O teste de " + pedido.aparelho;
    std::string resposta;
    ComDiario(p, pedido, [&](diario::Registro& registro) {
      resposta = ImprimeTeste(p, r, *comm, dispositivo, salao, registro);
      return true;
    });
    std::cout << utf8::SemControles(dispositivo) << ": documento de teste enviado; "
              << utf8::SemControles(resposta) << "\n";
    return kOk;
  } catch (const Falha& f) {
    std::cerr << "modprint testar: " << utf8::SemControles(dispositivo) << ": "
              << utf8::SemControles(f.descricao()) << " (erro " << f.numero() << ")\n";
    return kFalso;
  }
}

const Registro r{
    {"testar", "[DISPOSITIVO [SALAO]]",
     "o teste das portas seriais (\"Testar\") ou um documento de teste num aparelho",
     "Sem argumentos, testa as portas seriais COM1 a COM4, como o botão \"Testar\" das\n"
     "configurações: para cada porta, um aviso, e o texto de teste (TESTE seis vezes)\n"
     "enviado com as configurações de linha gravadas (Impressora/Comm). O dispositivo\n"
     "de cada porta vem de Portas/COMn. Saída 0 quando as quatro portas receberam o\n"
     "texto.\n"
     "Com DISPOSITIVO (COM1 a COM16, LPT1, ImpCheque, ImpChq, Laser, outra impressora\n"
     "instalada, ou padrao para a impressora padrão), imprime nele um documento de\n"
     "teste curto na linguagem do aparelho: linhas de texto na porta serial e em\n"
     "\"ImpCheque\", uma etiqueta PPLA em LPT1, uma etiqueta PPLB numa impressora\n"
     "bruta e uma página nas demais, com \"ç ã õ é\", o nome do salão (SALAO) e, nas\n"
     "etiquetas e páginas, um código de barras Interleaved 2 of 5. Depois diz o que o\n"
     "aparelho ou o servidor de impressão respondeu (nas portas com Estado = escpos,\n"
     "a própria impressora). Não pergunta nada nem grava as configurações. Saída 0\n"
     "quando o documento foi entregue, 1 se não (o motivo em stderr).",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
