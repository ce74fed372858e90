#pragma once
// The grammar of the settings store: the INI form of Qt's settings files (quotes, escapes,
// "%20" in names), so a store written by earlier versions reads the same. It works on a text in
// memory; reading and replacing the file is the store's business.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvelt::ini {

// "Secao" and "Chave" as the one name the document knows them by, "Secao/Chave"; repeated,
// leading and trailing slashes do not count, and invalid UTF-8 becomes U+FFFD.
std::string Completa(const std::string& secao, const std::string& chave);

class Documento {
 public:
  // Everything in `texto` that reads as a value; lines that do not (damage, comments) are left
  // out. Any text is accepted.
  explicit Documento(std::string_view texto = {});

  // The value of a key named as Completa names it, or null. The key in the component's own
  // spelling wins over the same key in another case; among equals the last one counts.
  const std::string* Valor(const std::string& completa) const;
  // Gives the key `valor` in every spelling it has, or adds it to its section; true when the
  // text changes.
  bool Aplica(const std::string& completa, const std::string& valor);
  // The document as text, in a form that reads back the same.
  std::string Texto() const;
  // Every key as "Secao/Chave" and its value, in the document's order; a key met twice keeps
  // its first place and its last value.
  std::vector<std::pair<std::string, std::string>> Tudo() const;

 private:
  struct Item {
    std::string chave;     // within its section
    std::string completa;  // "Secao/Chave"
    std::string dobrada;   // `completa` in upper case, to find it whatever its case
    std::string valor;
  };
  struct Secao {
    std::string nome;  // "" holds the keys outside any section
    bool semCabecalho = false;
    std::vector<Item> itens;
  };
  static Item NovoItem(const std::string& secao, std::string_view chave, std::string valor);

  std::vector<Secao> secoes_;
};

}  // namespace quorvelt::ini
