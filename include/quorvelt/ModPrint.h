// ModPrint: the component's one public class for C++ hosts. The host creates it (the start-up
// loads the shared print settings and may ask the operator once) and calls its eight methods.
// The class holds only a pointer to its state, so its size and layout stay the same whatever
// changes inside the component.
#ifndef QUORVELT_MODPRINT_H
#define QUORVELT_MODPRINT_H

#include <string>

#include "Exporta.h"

namespace quorvelt {

class ModPrintInterno;

// The calls of a thread's controls run one at a time, and share its printer service. A call
// made on that thread while another is in progress (from the operator's box of that call, the
// settings dialog, or the window events a serial send lets run) is refused: false (a new control
// or AbreParametro throws), with the reason and its number, 30015, in UltimoErro(); the call in
// progress goes on and answers with its own. A control destroyed from there (its own call's box)
// is destroyed when that call returns.
class QUORVELT_API ModPrint {
 public:
  // Binds to the process's devices and settings store. The start-up's question goes to this
  // thread's operator; a failure of the start-up is thrown (std::exception), with its reason
  // also in UltimoErro().
  ModPrint();
  ~ModPrint();
  ModPrint(const ModPrint&) = delete;
  ModPrint& operator=(const ModPrint&) = delete;

  bool mActive();
  // Opens the printer settings dialog modally; a failure is thrown (std::exception).
  void AbreParametro();
  bool mSubImpCaixinha();
  bool mSubImpCaixinha_inicia();
  bool mSubImpCaixinha_print(const std::string& vNomeSalao, const std::string& vCodDempio,
                             const std::string& vValor, const std::string& vProf);
  bool mSubImpCaixinha_finaliza();
  bool mSubImprimeCarteirinha(const std::string& vCodigo, const std::string& vNome);
  bool mSubImprimeCheque(const std::string& vValor, const std::string& vtxtData,
                         const std::string& vNumCheque, const std::string& gRazaoSocSalao);

  // Gives the next document of this control (a check, a card, or the tip-slip batch ended
  // next) a key, so that it happens at most once among all the user's programs: a call whose
  // key is already in the journal of documents prints nothing again and answers as the first
  // one did (True, with the notice "Documento já impresso em …" in UltimoErro(), number
  // 30017, and to the operator); when the first may have come out, the operator is asked.
  // The key is used by that one document. Up to 200 bytes of UTF-8 without control
  // characters; an empty key clears it. False for a key that cannot be kept (reason 30018).
  bool DefineChave(const std::string& chave);

 private:
  friend class ModPrintInterno;
  struct Estado;
  explicit ModPrint(Estado* estado) noexcept : estado_(estado) {}
  Estado* estado_;
};

// The operator as the host shows it. With one set for a thread, every box of that thread's
// controls (the start-up's question included) goes to it instead of the component's message
// boxes or console. Texts are UTF-8, exactly as the component words them.
class QUORVELT_API OperadorHost {
 public:
  virtual ~OperadorHost();
  // An OK box; `exclamacao` for the exclamation icon.
  virtual void Mensagem(const std::string& texto, bool exclamacao) = 0;
  // A Yes/No box; true for Yes.
  virtual bool Pergunta(const std::string& texto) = 0;
};

// Sets the operator of this thread's controls; it must outlive its use. nullptr: back to the
// default (message boxes with a display, the console otherwise).
QUORVELT_API void DefineOperador(OperadorHost* operador);

// Why the last call on this thread printed nothing: its failure when it returned false (or
// threw), or the reason a true printed nothing (no device for the chosen type, the printer
// "ImpChq" missing). Number 0 and an empty text after a call that printed what it was given.
struct Erro {
  int numero = 0;
  std::string texto;
};
QUORVELT_API Erro UltimoErro();

// The component's version, "MAJOR.MINOR.PATCH".
QUORVELT_API const char* Versao();

}  // namespace quorvelt

#endif
