#include "settings/Ini.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "text/Utf8.h"

namespace quorvelt::ini {

namespace {

// UTF-16 units as UTF-8, as Qt's settings files were written from them; a surrogate half
// without its other half becomes "?".
void PoeUnidades(std::string& r, std::u16string_view u) {
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t cp = u[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const bool par = cp < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF;
      if (!par) {
        r += '?';
        continue;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[++i] - 0xDC00);
    }
    utf8::Codifica(cp, r);
  }
}

void PoeUnidade(std::string& r, char16_t u) {
  PoeUnidades(r, std::u16string_view(&u, 1));
}

int Hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 as UTF-16 units, keeping a leading byte-order mark: a name may be nothing else, and
// dropping it would save the key under an empty name.
std::u16string Unidades(std::string_view bruto) {
  const std::string s = utf8::Valido(bruto);
  std::u16string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b0 : n == 2 ? b0 & 0x1F : n == 3 ? b0 & 0x0F : b0 & 0x07;
    for (std::size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp < 0x10000) {
      r += static_cast<char16_t>(cp);
    } else {
      r += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      r += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return r;
}

constexpr char kHexa[] = "0123456789ABCDEF";
constexpr char kHexaMinusculo[] = "0123456789abcdef";

// --- names: "Lista de Cheque" is stored as "Lista%20de%20Cheque", "/" as "\" ---

bool SemEscape(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Names are escaped by UTF-16 unit, as in Qt's settings files.
std::string EscapaNome(const std::string& nome) {
  // Most names are plain words: they are written as they are.
  if (std::all_of(nome.begin(), nome.end(), SemEscape)) return nome;
  std::string r;
  for (const char16_t u : Unidades(nome)) {
    if (u == '/') {
      r += '\\';
    } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               u == '_' || u == '-' || u == '.') {
      r += static_cast<char>(u);
    } else if (u <= 0xFF) {
      r += '%';
      r += kHexa[u >> 4];
      r += kHexa[u & 0xF];
    } else {
      r += "%U";
      for (int k = 12; k >= 0; k -= 4) r += kHexa[(u >> k) & 0xF];
    }
  }
  return r;
}

std::string DesescapaNome(std::string_view bruto) {
  // Without "%" or "\\" nothing is escaped, and valid UTF-8 goes through UTF-16 unchanged.
  if (bruto.find_first_of("%\\") == std::string_view::npos) return utf8::Valido(bruto);
  const std::u16string u = Unidades(bruto);
  const std::size_t n = u.size();
  std::u16string r;
  for (std::size_t i = 0; i < n;) {
    if (u[i] == u'\\') {
      r += u'/';
      ++i;
      continue;
    }
    if (u[i] != u'%' || i + 1 == n) {
      r += u[i++];
      continue;
    }
    const bool longo = u[i + 1] == u'U';
    const std::size_t primeiro = i + (longo ? 2 : 1), digitos = longo ? 4 : 2;
    char16_t v = 0;
    bool ok = primeiro + digitos <= n;
    for (std::size_t k = 0; ok && k < digitos; ++k) {
      const char16_t c = u[primeiro + k];
      const int h = c < 0x80 ? Hexa(static_cast<char>(c)) : -1;
      ok = h >= 0;
      v = static_cast<char16_t>(v * 16 + h);
    }
    if (!ok) {
      r += u'%';
      ++i;
      continue;
    }
    r += v;
    i = primeiro + digitos;
  }
  std::string utf8;
  PoeUnidades(utf8, r);
  return utf8;
}

// --- values ---

// Quotes a text that holds ";", "," or "=" or begins or ends with a blank; escapes quotes,
// backslashes and control characters; a leading "@" is doubled (it marks typed values).
std::string EscapaValor(std::string_view valor) {
  std::string s;
  if (!valor.empty() && valor[0] == '@') s += '@';
  s += valor;
  std::string r;
  bool aspas = false, hexaAdiante = false;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ';' || c == ',' || c == '=') aspas = true;
    // After "\0" or "\x1f" a hexadecimal digit would be read as part of the escape.
    if (hexaAdiante && Hexa(ch) >= 0) {
      r += "\\x";
      r += kHexaMinusculo[c >> 4];
      r += kHexaMinusculo[c & 0xF];
      continue;
    }
    hexaAdiante = false;
    switch (c) {
      case '\0':
        r += "\\0";
        hexaAdiante = true;
        break;
      case '\a':
        r += "\\a";
        break;
      case '\b':
        r += "\\b";
        break;
      case '\f':
        r += "\\f";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\t':
        r += "\\t";
        break;
      case '\v':
        r += "\\v";
        break;
      case '"':
      case '\\':
        r += '\\';
        r += ch;
        break;
      default:
        if (c <= 0x1F) {
          r += "\\x";
          if (c >= 0x10) r += kHexaMinusculo[c >> 4];
          r += kHexaMinusculo[c & 0xF];
          hexaAdiante = true;
        } else {
          r += ch;
        }
    }
  }
  if (aspas || (!r.empty() && (r.front() == ' ' || r.back() == ' '))) r = '"' + r + '"';
  return r;
}

// Typed forms a hand or another program may have written; a text of ours never begins with a
// single "@".
std::string SemArroba(const std::string& s) {
  if (s.empty() || s[0] != '@') return s;
  if (s.back() == ')') {
    if (s.starts_with("@ByteArray(")) {
      std::string bytes;
      const std::string dentro = s.substr(11, s.size() - 12);
      for (const char16_t u : Unidades(dentro)) bytes += u <= 0xFF ? static_cast<char>(u) : '?';
      return utf8::Valido(bytes);
    }
    if (s.starts_with("@String(")) return s.substr(8, s.size() - 9);
    if (s == "@Invalid()") return "";
  }
  if (s.starts_with("@@")) return s.substr(1);
  return s;
}

void CortaBrancosFinais(std::string& r, std::size_t limite) {
  while (r.size() > limite && (r.back() == ' ' || r.back() == '\t')) r.pop_back();
}

// The text after "=": blanks around it dropped, quotes and escapes undone. An unquoted
// "9600,n,8,1" is a list of four parts in the file's grammar; it is one text here.
std::string DesescapaValor(std::string_view s) {
  static constexpr std::pair<char, char> kEscapes[] = {
      {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  const std::size_t n = s.size();
  std::vector<std::string> partes;
  bool lista = false, dentroAspas = false, aspeado = false, cortar = true;
  std::string r;
  std::size_t i = 0, limite = 0;
  const auto pulaBrancos = [&] {
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    limite = r.size();
  };
  pulaBrancos();
  while (i < n) {
    const char c = s[i];
    if (c == '\\') {
      if (++i >= n) {
        cortar = false;
        break;
      }
      const char e = s[i++];
      bool simples = false;
      for (const auto& [de, para] : kEscapes) {
        if (e == de) {
          r += para;
          simples = true;
          break;
        }
      }
      if (!simples) {
        int base = 0;
        char32_t v = 0;
        if (e == 'x') {
          if (i >= n) {
            cortar = false;
            break;
          }
          if (Hexa(s[i]) >= 0) base = 16;
        } else if (e >= '0' && e <= '7') {
          base = 8;
          v = e - '0';
        } else if ((e == '\n' || e == '\r') && i < n && (s[i] == '\n' || s[i] == '\r') &&
                   s[i] != e) {
          ++i;  // an escaped line break ends the line only once
        }
        if (base) {
          while (i < n) {
            const int d = Hexa(s[i]);
            if (d < 0 || d >= base) break;
            v = v * base + d;
            ++i;
          }
          PoeUnidade(r, static_cast<char16_t>(v));
          if (i >= n) {
            cortar = false;
            break;
          }
        }
      }
      limite = r.size();
    } else if (c == '"') {
      ++i;
      aspeado = true;
      dentroAspas = !dentroAspas;
      if (!dentroAspas) pulaBrancos();
    } else if (c == ',' && !dentroAspas) {
      if (!aspeado) CortaBrancosFinais(r, limite);
      lista = true;
      partes.push_back(std::move(r));
      r.clear();
      aspeado = false;
      ++i;
      pulaBrancos();
    } else {
      std::size_t j = i + 1;
      while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',') ++j;
      utf8::JuntaValido(r, s.substr(i, j - i));
      i = j;
    }
  }
  if (cortar && !aspeado) CortaBrancosFinais(r, limite);
  if (!lista) return SemArroba(r);
  partes.push_back(std::move(r));
  std::string junto;
  for (std::size_t k = 0; k < partes.size(); ++k) {
    if (k) junto += ',';
    junto += partes[k].starts_with("@@") ? partes[k].substr(1) : partes[k];
  }
  return junto;
}

// --- the file ---

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool Especial(char c) {
  return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

std::string_view Apara(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// One logical line from `pos`: a line break inside quotes or after a backslash continues it,
// and ";" outside quotes begins a comment. `igual` is the first "=" outside quotes, or npos.
bool ProximaLinha(std::string_view d, std::size_t& pos, std::size_t& inicio, std::size_t& tam,
                  std::size_t& igual) {
  const std::size_t n = d.size();
  bool aspas = false;
  igual = std::string_view::npos;
  inicio = pos;
  while (inicio < n && Branco(d[inicio])) ++inicio;
  std::size_t i = inicio;
  while (i < n) {
    const char c = d[i++];
    if (!Especial(c)) continue;
    if (c == '=') {
      if (!aspas && igual == std::string_view::npos) igual = i - 1;
    } else if (c == '\n' || c == '\r') {
      if (i == inicio + 1) {
        ++inicio;
      } else if (!aspas) {
        --i;
        break;
      }
    } else if (c == '\\') {
      if (i < n) {
        const char c1 = d[i++];
        if (i < n && ((c1 == '\n' && d[i] == '\r') || (c1 == '\r' && d[i] == '\n'))) ++i;
      }
    } else if (c == '"') {
      aspas = !aspas;
    } else if (i == inicio + 1) {  // ';' opens the line: a comment
      while (i < n && d[i] != '\n' && d[i] != '\r') ++i;
      while (i < n && Branco(d[i])) ++i;
      inicio = i;
    } else if (!aspas) {
      --i;
      break;
    }
  }
  pos = i;
  tam = i - inicio;
  return tam > 0;
}

// "a//b/" and "/a/b" name "a/b".
std::string Normaliza(std::string_view k) {
  if (!k.starts_with('/') && !k.ends_with('/') && k.find("//") == std::string_view::npos)
    return std::string(k);
  std::string r;
  for (const char c : k) {
    if (c == '/' && (r.empty() || r.back() == '/')) continue;
    r += c;
  }
  if (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

// Upper case keeps a text's length in bytes, so texts of other lengths differ at once.
bool IgualSemCaixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && utf8::Maiusculas(a) == utf8::Maiusculas(b);
}

}  // namespace

std::string Completa(const std::string& secao, const std::string& chave) {
  return Normaliza(utf8::Valido(secao) + "/" + utf8::Valido(chave));
}

// A name never ends in "/": written as "\" it would swallow the "=" after it.
Documento::Item Documento::NovoItem(const std::string& secao, std::string_view chave,
                                    std::string valor) {
  Item it{Normaliza(chave), {}, {}, std::move(valor)};
  if (secao.empty()) {
    it.completa = it.chave;
  } else {
    it.completa.reserve(secao.size() + 1 + it.chave.size());
    it.completa.append(secao).append(1, '/').append(it.chave);
  }
  it.dobrada = utf8::Maiusculas(it.completa);
  return it;
}

Documento::Documento(std::string_view d) : secoes_(1) {
  if (d.starts_with("\xEF\xBB\xBF")) d.remove_prefix(3);
  secoes_[0].semCabecalho = true;
  std::size_t pos = 0, inicio = 0, tam = 0, igual = 0;
  while (ProximaLinha(d, pos, inicio, tam, igual)) {
    const std::string_view linha = d.substr(inicio, tam);
    if (linha[0] == '[') {
      const std::size_t fim = linha.find(']');
      const std::string_view nome =
          Apara(fim == std::string_view::npos ? linha.substr(1) : linha.substr(1, fim - 1));
      Secao s;
      if (IgualSemCaixa(nome, "%general")) {
        s.nome = nome.substr(1);
      } else if (!IgualSemCaixa(nome, "general")) {
        s.nome = Normaliza(DesescapaNome(nome));
      }
      secoes_.push_back(std::move(s));
      continue;
    }
    if (igual == std::string_view::npos) continue;
    igual -= inicio;
    Item it = NovoItem(secoes_.back().nome, DesescapaNome(Apara(linha.substr(0, igual))),
                       DesescapaValor(linha.substr(igual + 1)));
    if (it.chave.empty()) continue;
    secoes_.back().itens.push_back(std::move(it));
  }
}

std::string Documento::Texto() const {
  std::string r;
  for (const Secao& s : secoes_) {
    if (s.itens.empty()) continue;
    if (!s.semCabecalho) {
      if (!r.empty()) r += '\n';
      r += '[';
      if (s.nome.empty()) {
        r += "General";
      } else if (IgualSemCaixa(s.nome, "general")) {
        r += '%' + s.nome;
      } else {
        r += EscapaNome(s.nome);
      }
      r += "]\n";
    }
    for (const Item& it : s.itens) {
      r += EscapaNome(it.chave);
      r += '=';
      r += EscapaValor(it.valor);
      r += '\n';
    }
  }
  return r;
}

const std::string* Documento::Valor(const std::string& completa) const {
  // The component's own spelling first; only when it is not there is any other case looked for.
  const Item* achado = nullptr;
  for (const Secao& s : secoes_) {
    for (const Item& it : s.itens) {
      if (it.completa == completa) achado = &it;
    }
  }
  if (achado) return &achado->valor;
  const std::string dobrada = utf8::Maiusculas(completa);
  for (const Secao& s : secoes_) {
    for (const Item& it : s.itens) {
      if (it.dobrada == dobrada) achado = &it;
    }
  }
  return achado ? &achado->valor : nullptr;
}

bool Documento::Aplica(const std::string& completa, const std::string& valor) {
  const std::string dobrada = utf8::Maiusculas(completa);
  bool achou = false, mudou = false;
  for (Secao& s : secoes_) {
    for (Item& it : s.itens) {
      if (it.dobrada != dobrada) continue;
      achou = true;
      if (it.valor != valor) {
        it.valor = valor;
        mudou = true;
      }
    }
  }
  if (achou) return mudou;
  const std::size_t barra = completa.find('/');
  const std::string secao = barra == std::string::npos ? "" : completa.substr(0, barra);
  const std::string chave = barra == std::string::npos ? completa : completa.substr(barra + 1);
  Secao* destino = nullptr;
  for (Secao& s : secoes_) {
    if (s.nome == secao) {
      destino = &s;
      break;
    }
  }
  for (Secao& s : secoes_) {
    if (!destino && IgualSemCaixa(s.nome, secao)) destino = &s;
  }
  if (!destino) {
    secoes_.push_back(Secao{secao, false, {}});
    destino = &secoes_.back();
  }
  destino->itens.push_back(NovoItem(destino->nome, chave, valor));
  return true;
}

std::vector<std::pair<std::string, std::string>> Documento::Tudo() const {
  std::vector<std::pair<std::string, std::string>> r;
  std::unordered_map<std::string, std::size_t> onde;
  for (const Secao& s : secoes_) {
    for (const Item& it : s.itens) {
      const auto [i, novo] = onde.try_emplace(it.completa, r.size());
      if (novo) {
        r.emplace_back(it.completa, it.valor);
      } else {
        r[i->second].second = it.valor;
      }
    }
  }
  return r;
}

}  // namespace quorvelt::ini
