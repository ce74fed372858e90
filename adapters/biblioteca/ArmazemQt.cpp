#include "adapters/biblioteca/ArmazemQt.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <QStringDecoder>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

using namespace std::chrono_literals;

// A lock held with no save landing for this long is held elsewhere (another program, a saver
// that hung): the save gives up. While other savers' saves keep landing the wait goes on, up to
// kEsperaTravaMaxima, so a queue of savers on a slow disk is not mistaken for one.
constexpr auto kEsperaTrava = 3s;
constexpr auto kEsperaTravaMaxima = 30s;
// A store this large is no settings file.
constexpr off_t kMaior = 64 << 20;

// A UTF-16 unit as UTF-8; a lone surrogate half becomes "?".
void PoeUnidade(std::string& r, char16_t u) {
  r += QString(QChar(u)).toStdString();
}

int Hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 as UTF-16 units, keeping a leading byte-order mark: a name may be nothing else, and
// dropping it would save the key under an empty name.
QString Unidades(std::string_view s) {
  QStringDecoder decodifica(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decodifica(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

constexpr char kHexa[] = "0123456789ABCDEF";
constexpr char kHexaMinusculo[] = "0123456789abcdef";

// --- names: "Lista de Cheque" is stored as "Lista%20de%20Cheque", "/" as "\" ---

// Names are escaped by UTF-16 unit, as in Qt's settings files.
std::string EscapaNome(const std::string& nome) {
  std::string r;
  for (const QChar q : Unidades(nome)) {
    const char16_t u = q.unicode();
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
  const QString u = Unidades(utf8::Valido(bruto));
  const qsizetype n = u.size();
  QString r;
  for (qsizetype i = 0; i < n;) {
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
    const qsizetype primeiro = i + (longo ? 2 : 1), digitos = longo ? 4 : 2;
    char16_t v = 0;
    bool ok = primeiro + digitos <= n;
    for (qsizetype k = 0; ok && k < digitos; ++k) {
      const char16_t c = u[primeiro + k].unicode();
      const int h = c < 0x80 ? Hexa(static_cast<char>(c)) : -1;
      ok = h >= 0;
      v = static_cast<char16_t>(v * 16 + h);
    }
    if (!ok) {
      r += u'%';
      ++i;
      continue;
    }
    r += QChar(v);
    i = primeiro + digitos;
  }
  return r.toStdString();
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
      for (const QChar u : Unidades(dentro)) {
        bytes += u.unicode() <= 0xFF ? static_cast<char>(u.unicode()) : '?';
      }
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
      r += utf8::Valido(s.substr(i, j - i));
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
  std::string r;
  for (const char c : k) {
    if (c == '/' && (r.empty() || r.back() == '/')) continue;
    r += c;
  }
  if (!r.empty() && r.back() == '/') r.pop_back();
  return r;
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
  return utf8::Maiusculas(a) == utf8::Maiusculas(b);
}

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

// A name never ends in "/": written as "\" it would swallow the "=" after it.
Item NovoItem(const std::string& secao, std::string_view chave, std::string valor) {
  Item it{Normaliza(chave), {}, {}, std::move(valor)};
  it.completa = secao.empty() ? it.chave : secao + "/" + it.chave;
  it.dobrada = utf8::Maiusculas(it.completa);
  return it;
}

// Everything that reads as a value; lines that do not (damage, comments) are left out.
std::vector<Secao> Analisa(std::string_view d) {
  if (d.starts_with("\xEF\xBB\xBF")) d.remove_prefix(3);
  std::vector<Secao> doc(1);
  doc[0].semCabecalho = true;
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
      doc.push_back(std::move(s));
      continue;
    }
    if (igual == std::string_view::npos) continue;
    igual -= inicio;
    Item it = NovoItem(doc.back().nome, DesescapaNome(Apara(linha.substr(0, igual))),
                       DesescapaValor(linha.substr(igual + 1)));
    if (it.chave.empty()) continue;
    doc.back().itens.push_back(std::move(it));
  }
  return doc;
}

std::string Serializa(const std::vector<Secao>& doc) {
  std::string r;
  for (const Secao& s : doc) {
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
    for (const Item& it : s.itens) r += EscapaNome(it.chave) + '=' + EscapaValor(it.valor) + '\n';
  }
  return r;
}

// The key as written in the component's own spelling wins over the same key in another case;
// among equals the last one counts, as later lines override earlier ones.
const Item* Busca(const std::vector<Secao>& doc, const std::string& completa) {
  const Item* exato = nullptr;
  const Item* outro = nullptr;
  const std::string dobrada = utf8::Maiusculas(completa);
  for (const Secao& s : doc) {
    for (const Item& it : s.itens) {
      if (it.completa == completa) exato = &it;
      if (it.dobrada == dobrada) outro = &it;
    }
  }
  return exato ? exato : outro;
}

// Every spelling of the key takes the value, so whichever is read afterwards agrees; a new key
// joins its section whatever the section's case. True when the file must change.
bool Aplica(std::vector<Secao>& doc, const std::string& completa, const std::string& valor) {
  const std::string dobrada = utf8::Maiusculas(completa);
  bool achou = false, mudou = false;
  for (Secao& s : doc) {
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
  for (Secao& s : doc) {
    if (s.nome == secao) {
      destino = &s;
      break;
    }
  }
  for (Secao& s : doc) {
    if (!destino && IgualSemCaixa(s.nome, secao)) destino = &s;
  }
  if (!destino) {
    doc.push_back(Secao{secao, false, {}});
    destino = &doc.back();
  }
  destino->itens.push_back(NovoItem(destino->nome, chave, valor));
  return true;
}

// What a path holds: the text of a regular file, nothing (no file yet), or the reason it
// cannot be a store. Anything but a regular file is refused before it is opened, so a FIFO or
// a device never holds the program.
struct Lido {
  bool existe = false;
  struct stat st {};
  std::string texto, motivo;
};

std::string Motivo(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "é uma pasta, não um arquivo";
  if (!S_ISREG(st.st_mode)) return "não é um arquivo comum";
  if (st.st_size > kMaior) return "grande demais para um arquivo de configurações";
  return {};
}

Lido LeConteudo(const std::string& caminho) {
  Lido l;
  if (stat(caminho.c_str(), &l.st) != 0) {
    if (errno != ENOENT) l.motivo = std::strerror(errno);
    return l;
  }
  if (l.motivo = Motivo(l.st); !l.motivo.empty()) return l;
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) l.motivo = std::strerror(errno);
    return l;
  }
  // The path may have changed between the look and the opening.
  if (fstat(fd, &l.st) != 0 || !(l.motivo = Motivo(l.st)).empty()) {
    if (l.motivo.empty()) l.motivo = std::strerror(errno);
    close(fd);
    return l;
  }
  l.existe = true;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) l.motivo = std::strerror(errno);
    if (n <= 0) break;
    l.texto.append(buf, static_cast<std::size_t>(n));
    if (l.texto.size() > static_cast<std::size_t>(kMaior)) {
      l.motivo = "grande demais para um arquivo de configurações";
      break;
    }
  }
  close(fd);
  return l;
}

std::string Pasta(const std::string& caminho) {
  const std::size_t barra = caminho.rfind('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : caminho.substr(0, barra);
}

// The file a chain of symbolic links ends at: there the lock is taken and the new file
// written, so every path to the store shares one lock and the links stay links.
std::string Real(std::string caminho) {
  for (int i = 0; i < 40; ++i) {
    struct stat st {};
    if (lstat(caminho.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char alvo[PATH_MAX];
    const ssize_t n = readlink(caminho.c_str(), alvo, sizeof alvo);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof alvo)) break;
    const std::string a(alvo, static_cast<std::size_t>(n));
    caminho = a[0] == '/' ? a : Pasta(caminho) + "/" + a;
  }
  return caminho;
}

// One saver at a time per directory, across processes; a bounded wait. The wait blocks in the
// kernel on a thread of its own, so a saver is woken the moment the lock is free instead of
// losing it, poll after poll, to savers that came later; past the bound that thread lets go of
// the lock as soon as it gets it.
class Trava {
 public:
  Trava(const std::string& pasta, const std::string& arquivo) {
    const int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      motivo_ = std::strerror(errno);
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      motivo_ = std::strerror(errno);
      close(fd);
      return;
    }
    auto espera = std::make_shared<Espera>();
    try {
      std::thread([espera, fd] {
        int r;
        do {
          r = flock(fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        const int err = r == 0 ? 0 : errno;
        std::lock_guard<std::mutex> l(espera->m);
        if (espera->desistiu) {
          close(fd);
          return;
        }
        espera->erro = err;
        espera->pronta = true;
        espera->cv.notify_one();
      }).detach();
    } catch (const std::system_error&) {
      close(fd);
      motivo_ = "o arquivo está em uso por outro programa";
      return;
    }
    std::unique_lock<std::mutex> l(espera->m);
    const auto inicio = std::chrono::steady_clock::now();
    auto ultimoAvanco = inicio;
    Marca marca = MarcaDe(arquivo);
    while (!espera->cv.wait_for(l, 100ms, [&] { return espera->pronta; })) {
      const auto agora = std::chrono::steady_clock::now();
      if (const Marca m = MarcaDe(arquivo); m != marca) {
        marca = m;
        ultimoAvanco = agora;
      }
      if (agora - ultimoAvanco >= kEsperaTrava || agora - inicio >= kEsperaTravaMaxima) {
        espera->desistiu = true;
        motivo_ = "o arquivo está em uso por outro programa";
        return;
      }
    }
    if (espera->erro != 0) {
      motivo_ = std::strerror(espera->erro);
      close(fd);
      return;
    }
    fd_ = fd;
  }
  ~Trava() {
    if (fd_ >= 0) close(fd_);
  }
  Trava(const Trava&) = delete;
  Trava& operator=(const Trava&) = delete;
  const std::string& motivo() const { return motivo_; }

 private:
  // What changes each time a save lands: the file is replaced by a new one.
  struct Marca {
    ino_t ino = 0;
    std::int64_t segundos = 0, nanos = 0;
    bool operator==(const Marca&) const = default;
  };
  static Marca MarcaDe(const std::string& arquivo) {
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) != 0) return {};
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  }
  struct Espera {
    std::mutex m;
    std::condition_variable cv;
    bool pronta = false, desistiu = false;
    int erro = 0;
  };
  int fd_ = -1;
  std::string motivo_;
};

// Writes `texto` to a new file beside `real` and renames it over `real`. The store keeps its
// owner, group and mode (a new one gets the process's usual mode). Returns the failure's
// reason, or "" when the file was replaced.
std::string Substitui(const std::string& real, const std::string& texto, const Lido& antes) {
  static std::atomic<unsigned> contador{0};
  std::string temp;
  int fd = -1;
  for (int tentativa = 0; fd < 0 && tentativa < 100; ++tentativa) {
    const auto marca = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    temp = real + "." + std::to_string(getpid()) + "-" + std::to_string(contador++) + "-" +
           std::to_string(marca % 1000000);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::strerror(errno);
  int erro = 0;
  if (antes.existe) {
    // Only root can hand a file to another user; any other saver owns what it writes.
    if ((antes.st.st_uid != geteuid() || antes.st.st_gid != getegid()) &&
        fchown(fd, antes.st.st_uid, antes.st.st_gid) != 0 && errno != EPERM) {
      erro = errno;
    }
    if (!erro && fchmod(fd, antes.st.st_mode & 07777) != 0) erro = errno;
  }
  for (std::size_t feito = 0; !erro && feito < texto.size();) {
    const ssize_t n = write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      erro = n < 0 ? errno : ENOSPC;
      break;
    }
    feito += static_cast<std::size_t>(n);
  }
  if (!erro && fdatasync(fd) != 0) erro = errno;
  if (close(fd) != 0 && !erro) erro = errno;
  if (!erro && rename(temp.c_str(), real.c_str()) != 0) erro = errno;
  if (erro) {
    unlink(temp.c_str());
    return std::strerror(erro);
  }
  return {};
}

std::string Completa(const std::string& secao, const std::string& chave) {
  return Normaliza(utf8::Valido(secao) + "/" + utf8::Valido(chave));
}

}  // namespace

ArmazemQt::ArmazemQt(const std::string& arquivo) : arquivo_(arquivo) {
  if (arquivo_.empty()) {
    if (const char* env = std::getenv("QUORVELT_CONFIG"); env && *env) arquivo_ = env;
  }
  if (arquivo_.empty()) {
    arquivo_ =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
        "/Quorvelt/Quorvelt.ini";
  }
}

std::string ArmazemQt::Le(const std::string& secao, const std::string& chave,
                          const std::string& padrao) {
  const Lido l = LeConteudo(arquivo_);
  problema_ = l.motivo;
  const auto doc = Analisa(l.texto);
  const Item* it = Busca(doc, Completa(secao, chave));
  return it ? it->valor : padrao;
}

void ArmazemQt::Grava(const std::string& secao, const std::string& chave,
                      const std::string& valor) {
  GravaLote({{secao, chave, valor}});
}

void ArmazemQt::GravaLote(const std::vector<Entrada>& lote) {
  std::vector<std::pair<std::string, std::string>> novos;
  for (const Entrada& e : lote)
    novos.emplace_back(Completa(e.secao, e.chave), utf8::Valido(e.valor));
  const auto aplica = [&](std::vector<Secao>& doc) {
    bool mudou = false;
    for (const auto& [k, v] : novos) mudou = Aplica(doc, k, v) || mudou;
    return mudou;
  };
  const auto falhou = [&](const std::string& motivo) {
    throw Falha(erro::kArmazem,
                erro::Mensagem(erro::kArmazem) + ": " + arquivo_ + " (" + motivo + ")");
  };
  // The usual start-up finds every value stored already: no lock, no write. A path that can
  // hold no store is refused before any waiting.
  {
    const Lido l = LeConteudo(arquivo_);
    if (!l.motivo.empty()) falhou(l.motivo);
    auto doc = Analisa(l.texto);
    if (!aplica(doc)) return;
  }
  const std::string real = Real(arquivo_);
  const std::string pasta = Pasta(real);
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  Trava trava(pasta, real);
  if (!trava.motivo().empty()) falhou(trava.motivo());
  // Under the lock, from what the others saved: their keys stay.
  const Lido l = LeConteudo(real);
  if (!l.motivo.empty()) falhou(l.motivo);
  auto doc = Analisa(l.texto);
  if (!aplica(doc)) return;
  if (const std::string motivo = Substitui(real, Serializa(doc), l); !motivo.empty())
    falhou(motivo);
}

std::vector<std::pair<std::string, std::string>> ArmazemQt::Tudo() {
  const Lido l = LeConteudo(arquivo_);
  problema_ = l.motivo;
  const auto doc = Analisa(l.texto);
  std::vector<std::pair<std::string, std::string>> r;
  std::unordered_map<std::string, std::size_t> onde;
  for (const Secao& s : doc) {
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

std::string ArmazemQt::Arquivo() const {
  return arquivo_;
}

}  // namespace quorvelt
