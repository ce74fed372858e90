#include "platform/Erros.h"

#include <array>
#include <utility>

#include "platform/Falha.h"
#include "platform/Operador.h"

// The failure type and the operator interface, defined once, in the core.
namespace quorvelt {

Falha::Falha(int numero, std::string descricao)
    : std::runtime_error(descricao), numero_(numero), descricao_(std::move(descricao)) {}
Falha::~Falha() = default;
OperadorAusente::~OperadorAusente() = default;
bool Operador::PodePerguntar() const {
  return true;
}

}  // namespace quorvelt

namespace quorvelt::erro {

namespace {
struct Linha {
  int numero;
  const char* texto;
};

constexpr std::array kTabela{
    Linha{kEstouro, "Estouro de capacidade"},
    Linha{kIncompativel, "Tipo incompatível"},
    Linha{kInterno, "Erro interno"},
    Linha{kValorInvalido, "Valor de propriedade inválido"},
    Linha{kSemImpressora, "Erro de impressora"},
    Linha{kImpressoraNaoDesenha, "A impressora não aceita desenho"},
    Linha{kPortaInvalida, "Número de porta inválido"},
    Linha{kPortaJaAberta, "A porta já está aberta"},
    Linha{kPortaInexistente, "A porta não existe ou não pôde ser aberta"},
    Linha{kEstadoInvalido, "Não foi possível configurar a porta"},
    Linha{kPortaFechada, "Operação válida somente com a porta aberta"},
    Linha{kFalhaEscrita, "Erro ao escrever na porta"},
    Linha{kTempoEsgotado, "A porta parou de enviar os dados (tempo esgotado)"},
    Linha{kParalela, "Erro na porta paralela LPT1:"},
    Linha{kArmazem, "Erro ao gravar as configurações"},
    Linha{kValorNegativo, "Valor negativo não pode ser escrito por extenso"},
    Linha{kValorGrande, "Valor acima de 99.999.999.999,99 não pode ser escrito por extenso"},
    Linha{kDataInvalida, "Data inválida"},
    Linha{kValorIlegivel, "O valor não é um número"},
    Linha{kCodigoNaoNumerico, "O código de barras só aceita algarismos"},
    Linha{kLoteVazio, "Nenhuma caixinha no lote: nada foi impresso"},
    Linha{kBarrasLimite, "Código de barras grande demais para a página"},
    Linha{kSemTela, "Não há tela para abrir a configuração das impressoras (defina DISPLAY)"},
    Linha{kSemAparelho, "Nenhum aparelho escolhido para este documento: nada foi impresso"},
    Linha{kForaDaLargura, "A caixinha não cabe na largura da impressora"},
    Linha{kControleNulo, "Controle nulo: crie o controle com ModPrint_Cria"},
    Linha{kSemOperador, "Não há quem responda à pergunta"},
    Linha{
        kOutraThread,
        "Este controle pertence a outra thread: cada thread cria e usa os seus próprios controles"},
    Linha{kNaoPronta, "A impressora não está pronta: nada foi enviado"},
    Linha{kAvisoImpressora, "Impresso, com um aviso da impressora"},
    Linha{kIncompleto,
          "A impressora parou durante o documento: o documento pode ter saído "
          "incompleto"},
    Linha{kNaoSaiu, "O documento não saiu"},
    Linha{kSemDiario,
          "O diário de documentos não pôde ser aberto, e um documento com chave não é "
          "impresso sem ele"},
    Linha{kJaImpresso, "Documento já impresso: nada foi impresso de novo"},
    Linha{kChaveInvalida, "Chave de documento inválida"},
    Linha{kReentrada,
          "Chamada feita durante outra chamada desta thread (de uma caixa ou de um evento): "
          "chame de novo quando a caixa for fechada"},
};
}  // namespace

namespace {
thread_local Motivo gMotivo;
}  // namespace

std::string Mensagem(int numero) {
  for (const auto& l : kTabela) {
    if (l.numero == numero) return l.texto;
  }
  return "Erro " + std::to_string(numero);
}

void Anota(int numero, std::string_view texto) {
  std::string limpo(texto);
  for (char& c : limpo) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  gMotivo = {numero, std::move(limpo)};
}

void AnotaExcecao() {
  try {
    throw;
  } catch (const Falha& f) {
    Anota(f.numero(), f.descricao());
  } catch (const OperadorAusente& e) {
    // A host with no screen and no terminal answers the boxes itself.
    Anota(kSemOperador,
          std::string(e.what()) + "; o host pode responder às caixas (ModPrint_DefineOperador)");
  } catch (const std::exception& e) {
    Anota(kInterno, Mensagem(kInterno) + ": " + e.what());
  } catch (...) {
    Anota(kInterno, Mensagem(kInterno));
  }
}

void AnotaSemAparelho(std::string_view chave, int valor) {
  Anota(kSemAparelho,
        Mensagem(kSemAparelho) + " (" + std::string(chave) + " = " + std::to_string(valor) + ")");
}

void Limpa() {
  gMotivo = {};
}

const Motivo& Ultimo() {
  return gMotivo;
}

}  // namespace quorvelt::erro
