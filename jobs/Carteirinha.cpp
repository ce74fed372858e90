#include "jobs/Carteirinha.h"

#include <chrono>
#include <optional>

#include "barcode/CodificaBarras.h"
#include "barcode/DesenhaBarras.h"
#include "devices/ConsultaEstado.h"
#include "jobs/Desfaz.h"
#include "jobs/Envio.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

// A host text inside a PPLB field: a quote or backslash would end or escape the field, and a
// control character would start a command of its own.
std::string CampoPplb(const std::string& texto) {
  return utf8::SemControles(utf8::SemCaracteres(utf8::SemBrancos(texto), "\"\\"));
}

// A host text inside a PPLA record: STX, CR and the other controls would cut the record.
std::string CampoPpla(const std::string& texto) {
  return utf8::SemControles(utf8::SemBrancos(texto));
}

// Types 0 and 1: the label commands go out as lines of the current printer. A printer that
// draws pages would print the commands themselves as text on a sheet, so it is refused before
// the first line; with no printer at all the first line fails by itself.
std::string Digesto(const std::vector<std::string>& linhas) {
  diario::Digesto d;
  for (const std::string& l : linhas) d.Soma(l);
  return d.Hex();
}

void ImprimePplb(ServicoImpressao& impressora, bool modelo2, const std::string& vCodigo,
                 const std::string& vNome, bool& comecou, diario::Registro& registro) {
  const std::vector<std::string> linhas = LinhasPplb(modelo2, vCodigo, vNome);
  if (impressora.Desenha()) {
    const std::string atual = impressora.DeviceName();
    if (!atual.empty()) {
      throw Falha(erro::kImpressoraNaoDesenha,
                  "A etiqueta PPLB precisa de uma impressora de etiquetas instalada como "
                  "impressora bruta (raw); a impressora atual \"" +
                      utf8::Valido(utf8::SemControles(atual)) + "\" imprime páginas");
    }
  }
  comecou = true;
  for (const std::string& l : linhas) impressora.Print(l);
  registro.Enviando([&] {
    return diario::Envio{impressora.DeviceName(), impressora.Endereco(), Digesto(linhas)};
  });
  EntregaDocumento(impressora, registro);
  comecou = false;
}

// A parallel-port device's status lines, where it has them, before the first byte.
void ConfereLinhas(PortaParalela& porta) {
  const auto linhas = porta.LinhasDeEstado();
  if (!linhas) return;
  const Leitura l = LeLinhasParalela(*linhas, std::chrono::system_clock::now());
  if (DecideAntes(l) == Acao::Recusa) {
    throw Falha(erro::kNaoPronta, erro::Mensagem(erro::kNaoPronta) + ": " + Descreve(l, "LPT1"));
  }
}

// Type 2: the label printer on the parallel port, open only while it is written. Gives the
// printer's notice, when it had one and the card still went.
std::optional<std::string> ImprimePpla(PortaParalela& porta, bool escpos,
                                       const std::string& vCodigo, const std::string& vNome,
                                       const std::string& endereco, diario::Registro& registro) {
  const std::vector<std::string> linhas = LinhasPpla(vCodigo, vNome);
  porta.Open("LPT1:");
  std::optional<std::string> aviso;
  Desfaz fecha([&] { porta.Close(); });
  ConfereLinhas(porta);
  if (escpos) aviso = ConfereAntes(PerguntaDe(porta), "LPT1");
  registro.Enviando([&] { return diario::Envio{"LPT1", endereco, Digesto(linhas)}; });
  for (const std::string& l : linhas) porta.Write(l);
  if (escpos) {
    try {
      if (auto depois = ConfereDepois(PerguntaDe(porta), "LPT1")) aviso = depois;
    } catch (const Falha& f) {
      registro.EmDuvida(f.descricao());
      throw;
    }
    registro.Confirmado();
  }
  fecha.Confirma();
  porta.Close();
  return aviso;
}

// The bars and the code under them must end inside the printable width: a scanner reads bars
// cut at the page's edge as a shorter code, so such a card is refused before anything is
// printed. Called in millimetres with the card's font set; leaves the unit in millimetres.
void CabeNaPagina(ServicoImpressao& impressora, double larguraMm, const std::string& elementos,
                  const std::string& codigo) {
  const double fimTexto = 37 + impressora.TextWidth(codigo);
  impressora.ScaleMode(1);
  const double larguraTwips = impressora.ScaleWidth();
  impressora.ScaleMode(6);
  const double fimBarras = PosicoesBarras(1814, 1984, elementos).back().x2;
  if (fimBarras > larguraTwips || fimTexto > larguraMm) {
    throw Falha(erro::kBarrasLimite, erro::Mensagem(erro::kBarrasLimite));
  }
}

// Type 3: name centred 29 mm down, the bars at 32 x 35 mm, the code just under them.
void ImprimeLaser(ServicoImpressao& impressora, const std::string& vCodigo,
                  const std::string& vNome, bool& comecou, diario::Registro& registro) {
  // On a raw printer the page's texts are bytes on the wire like any other: they lose their
  // control characters. The bars encode the code as it was given.
  const std::string nome = utf8::SemControles(utf8::SemBrancos(vNome));
  const std::string codigo = utf8::SemBrancos(vCodigo);
  // The bars carry digits only: a letter would be drawn as a 0, and the card would scan as
  // another member's code under a text that says this one. Refused before anything is set.
  if (codigo.find_first_not_of("0123456789") != std::string::npos) {
    std::string mostrado = utf8::Valido(utf8::SemControles(codigo));
    if (utf8::Comprimento(mostrado) > 30) mostrado = utf8::Prefixo(mostrado, 30) + "...";
    throw Falha(erro::kCodigoNaoNumerico,
                "O código \"" + mostrado +
                    "\" não pode ir no código de barras da carteirinha: só algarismos (0 a 9)");
  }
  const std::string elementos = CodificaBarras(codigo);
  impressora.ScaleMode(6);
  impressora.CurrentY(29);
  impressora.FontName("Arial");
  impressora.FontSize(11);
  // Single precision, as the page positions have always been computed; a name wider than the
  // page gives a negative position, passed on as it is.
  const double larguraMm = impressora.ScaleWidth();
  const float largura = static_cast<float>(larguraMm);
  const float texto = static_cast<float>(impressora.TextWidth(nome));
  CabeNaPagina(impressora, larguraMm, elementos, codigo);
  // A raw printer cannot draw the bars: refused before the name is printed, so a document
  // already open there (a tip-slip batch on "ImpCheque") is neither cut into nor discarded.
  if (!impressora.Desenha()) {
    throw Falha(erro::kImpressoraNaoDesenha, erro::Mensagem(erro::kImpressoraNaoDesenha));
  }
  impressora.CurrentX((largura - texto) / 2.0f);
  comecou = true;
  impressora.Print(nome);
  impressora.ScaleMode(1);
  // 32 mm and 35 mm in whole twips.
  DesenhaBarras(impressora, 1814, 1984, elementos);
  impressora.ScaleMode(6);
  impressora.CurrentY(45);
  impressora.CurrentX(37);
  impressora.Print(utf8::SemControles(codigo));
  registro.Enviando([&] {
    return diario::Envio{impressora.DeviceName(), impressora.Endereco(),
                         Digesto({nome, elementos, utf8::SemControles(codigo)})};
  });
  EntregaDocumento(impressora, registro);
  comecou = false;
}

}  // namespace

std::vector<std::string> LinhasPplb(bool modelo2, const std::string& vCodigo,
                                    const std::string& vNome) {
  const std::string nome = CampoPplb(vNome);
  const std::string codigo = CampoPplb(vCodigo);
  // The commands and fields as the label printer's PPLB programming manual gives them.
  std::vector<std::string> l{"", "N"};
  if (modelo2) l.emplace_back("JF");
  l.insert(l.end(), {"Q406,20", "R0,0", "S4", "D8", "ZB"});
  l.push_back((modelo2 ? "A122,263,0,4,1,1,N,\"" : "A122,203,0,4,1,1,N,\"") + nome + "\"");
  l.push_back((modelo2 ? "B304,320,0,2,3,9,82,B,\"" : "B304,260,0,2,3,9,82,B,\"") + codigo + "\"");
  l.insert(l.end(), {"P1,1", "\r\n", "N", "\r\n"});
  return l;
}

std::vector<std::string> LinhasPpla(const std::string& vCodigo, const std::string& vNome) {
  // The records as the label printer's PPLA programming manual gives them.
  return {"\x02KI7\x01\r\n",
          "\x02L\r\n",
          "D11\r\n",
          "190000300950030" + CampoPpla(vNome) + "\r\n",
          "1D5300000150095" + CampoPpla(vCodigo) + "\r\n",
          "E\r\n"};
}

bool ImprimeCarteirinha(Plataforma& p, const Retrato& r, const std::string& vCodigo,
                        const std::string& vNome, diario::Registro& registro) {
  bool ok = true;
  bool comecou = false;  // a document may have begun on the current printer
  try {
    p.cursor.MousePointer(Cursor::Forma::Ocupado);
    switch (r.carteirinha) {
      case TipoCarteirinha::PplbModelo1:
      case TipoCarteirinha::PplbModelo2:
        ImprimePplb(p.impressoras, r.carteirinha == TipoCarteirinha::PplbModelo2, vCodigo, vNome,
                    comecou, registro);
        break;
      case TipoCarteirinha::Ppla:
        if (auto aviso = ImprimePpla(p.paralela, r.escposLpt1, vCodigo, vNome,
                                     EnderecoLpt1(p.armazem), registro))
          erro::Anota(erro::kAvisoImpressora, *aviso);
        break;
      case TipoCarteirinha::Laser:
        ImprimeLaser(p.impressoras, vCodigo, vNome, comecou, registro);
        break;
      default:
        // No device for this type.
        erro::AnotaSemAparelho("ImpCart/Tipo", static_cast<int>(r.carteirinha));
        break;
    }
  } catch (...) {
    erro::AnotaExcecao();
    ok = false;
    // Half a card must not stay open for the next job to append to.
    if (comecou) Quieto([&] { p.impressoras.KillDoc(); });
  }
  try {
    p.cursor.MousePointer(Cursor::Forma::Padrao);
  } catch (...) {
    // The card's own failure, when there was one, is the reason worth telling.
    if (ok) erro::AnotaExcecao();
    ok = false;
  }
  return ok;
}

}  // namespace quorvelt
