#!/usr/bin/env python3
"""The house's rules, read from the source tree: every room named for what it holds, the
layers kept, the command-line host on the library's ports alone (no adapter's header, no system
header), no shell run by the product, each device constant named once, the layout table true.

    casa.py RAIZ           checks the tree at RAIZ, prints the include graph's figures
    casa.py --prova RAIZ   plants one fault per rule in a copy of RAIZ and fails unless each rule
                           finds its own (a rule that can no longer fail is a fault of this test)

The layers, lowest first: the core (control, jobs, diario, agente, text, barcode, settings,
devices, platform and the public headers), the library's adapter rooms, the module rooms (an adapters/
room holding a module entry, Modulo*.cpp), the printer's twin (twin/) and the tools (tools/),
and the command-line host (app/). A folder may include from its own layer or below; the
folders' include graph has no circle.
"""

import os
import re
import shutil
import sys
import tempfile

CORE = {"control", "jobs", "diario", "agente", "text", "barcode", "settings", "devices",
        "platform", "include"}
NAO_PRODUTO = {"tests", "bench", "fuzz", "examples"}
FONTES = (".cpp", ".h", ".c", ".hpp", ".cc")
PROIBIDAS = {"biblioteca", "apoio"}

# The C++ standard library's headers: the only ones app/ may include in angle brackets, beside
# the component's public headers.
PADRAO = set("""algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime
cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream functional
future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits
typeindex typeinfo unordered_map unordered_set utility valarray variant vector version""".split())

# Interleaved 2 of 5: the five elements of each digit.
PADROES_2DE5 = ["00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010",
                "01010"]
# Where the device tables live, each alone.
TABELA_ESCPOS = "devices/EscPos.h"
TABELA_2DE5 = "barcode/CodificaBarras.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def arvore_de_build(caminho, nome):
    return nome.startswith("build") or os.path.exists(os.path.join(caminho, "CMakeCache.txt"))


def percorre(raiz):
    """Every folder of the tree (relative, '' for the root) and its files, build trees and the
    repository's own data left out."""
    for atual, pastas, arquivos in os.walk(raiz):
        pastas[:] = sorted(p for p in pastas if not p.startswith(".") and
                           not arvore_de_build(os.path.join(atual, p), p))
        yield os.path.relpath(atual, raiz).replace(os.sep, "/").removeprefix("."), arquivos


def sem_comentarios(texto, strings=True):
    """The code without its comments (and, with `strings`, without the contents of its string
    and character literals), lines kept where they were."""
    r = []
    i, n = 0, len(texto)
    while i < n:
        c = texto[i]
        if texto.startswith("//", i):
            j = texto.find("\n", i)
            i = n if j < 0 else j
        elif texto.startswith("/*", i):
            j = texto.find("*/", i + 2)
            j = n if j < 0 else j + 2
            r.append("\n" * texto.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and texto[j] != c and texto[j] != "\n":
                j += 2 if texto[j] == "\\" else 1
            r.append(c + ("" if strings else texto[i + 1:j]) + c)
            i = j + 1
        else:
            r.append(c)
            i += 1
    return "".join(r)


class Casa:
    def __init__(self, raiz):
        self.raiz = raiz
        self.falhas = []  # (rule, text)
        self.figuras = ""
        self.pastas = {}  # product folder -> its source files
        self.todas = {}  # every folder holding sources (tests and the rest too) -> files
        for pasta, arquivos in percorre(raiz):
            fontes = sorted(a for a in arquivos if a.endswith(FONTES))
            if not fontes:
                continue
            self.todas[pasta] = fontes
            if pasta and pasta.split("/")[0] not in NAO_PRODUTO:
                self.pastas[pasta] = fontes

    def falha(self, regra, texto):
        self.falhas.append((regra, texto))

    def le(self, relativo):
        with open(os.path.join(self.raiz, relativo), encoding="utf-8", errors="replace") as f:
            return f.read()

    def arquivos(self, pastas=None):
        for pasta, fontes in sorted((pastas or self.pastas).items()):
            for a in fontes:
                yield f"{pasta}/{a}" if pasta else a

    # --- the rooms ---

    def nomes(self):
        # A folder with nothing in it is no room (git keeps none; a working tree may).
        cheias = set()
        for pasta, arquivos in percorre(self.raiz):
            if arquivos:
                partes = pasta.split("/")
                cheias.update("/".join(partes[:i]) for i in range(1, len(partes) + 1))
        for pasta in sorted(cheias):
            if pasta and pasta.split("/")[-1] in PROIBIDAS:
                self.falha("nomes", f"{pasta}/: uma pasta chamada pelo binário ou por "
                           "\"apoio\", não pelo que guarda")

    # --- the command-line host ---

    def app(self):
        for arquivo in self.arquivos({p: f for p, f in self.pastas.items()
                                      if p.split("/")[0] == "app"}):
            for m in INCLUDE.finditer(self.le(arquivo)):
                tipo, nome = m.groups()
                if tipo == '"' and nome.startswith("adapters/"):
                    self.falha("app", f"{arquivo}: inclui {nome}, por dentro dos adaptadores")
                elif tipo == "<" and nome not in PADRAO and not nome.startswith("quorvelt/"):
                    self.falha("app", f"{arquivo}: inclui <{nome}>, do sistema")

    # --- no shell ---

    def shell(self):
        chamada = re.compile(r"(?<![\w.>:])(?:std::|::)?(popen|system)\s*\(")
        for arquivo in self.arquivos():
            codigo = sem_comentarios(self.le(arquivo))
            for m in chamada.finditer(codigo):
                linha = codigo.count("\n", 0, m.start()) + 1
                self.falha("shell", f"{arquivo}:{linha}: {m.group(1)}() roda um shell")

    # --- the device tables, each once ---

    def tabelas(self):
        com2de5 = []
        for arquivo in self.arquivos():
            codigo = sem_comentarios(self.le(arquivo), strings=False)
            if len({p for p in PADROES_2DE5 if f'"{p}"' in codigo}) >= 4:
                com2de5.append(arquivo)
            if arquivo != TABELA_ESCPOS:
                for regra, texto in self.bytes_de_estado(codigo):
                    linha = codigo.count("\n", 0, regra) + 1
                    self.falha("tabelas", f"{arquivo}:{linha}: {texto} fora de {TABELA_ESCPOS}")
        if com2de5 != [TABELA_2DE5]:
            self.falha("tabelas", "a tabela do 2 de 5 intercalado deve estar só em "
                       f"{TABELA_2DE5}; está em: {', '.join(com2de5) or 'nenhum arquivo'}")
        if not os.path.exists(os.path.join(self.raiz, TABELA_ESCPOS)):
            self.falha("tabelas", f"{TABELA_ESCPOS} não existe")

    @staticmethod
    def bytes_de_estado(codigo):
        """What writes the ESC/POS real-time status by its bytes: the request DLE EOT, the
        answer's fixed-bit mask, or a list of answer bytes (bits 1 and 4 set, 0 and 7 clear)."""
        byte = r"(?:0x[0-9A-Fa-f]{1,2}|'\\x[0-9A-Fa-f]{1,2}')"
        for m in re.finditer(r"\\x10\\x04|(?:0x10|'\\x10')\s*,\s*(?:0x0?4|'\\x0?4')"
                             r"|'\\x10'[^;\n]{0,40}'\\x0?4'", codigo):
            yield m.start(), "o pedido DLE EOT escrito em bytes"
        for m in re.finditer(r"\b0x93\b", codigo):
            yield m.start(), "a máscara dos bits fixos da resposta de estado"
        for m in re.finditer(rf"{byte}(?:\s*,\s*{byte}){{2,}}", codigo):
            valores = [int(v.strip("'\\x"), 16) for v in re.findall(byte, m.group(0))]
            if all(v & 0x93 == 0x12 for v in valores):
                yield m.start(), "respostas de estado ESC/POS escritas em bytes"

    # --- the layers ---

    def camada(self, pasta):
        """(layer, name) of a product folder; None for a folder no layer holds."""
        topo = pasta.split("/")[0]
        if topo in CORE:
            return 0, "núcleo"
        if topo == "adapters":
            sala = "/".join(pasta.split("/")[:2])
            modulo = any(a.startswith("Modulo") and a.endswith(".cpp")
                         for a in self.pastas.get(sala, []))
            return (2, "módulos") if modulo else (1, "adaptadores da biblioteca")
        if topo in ("twin", "tools"):
            return 3, "gêmeo e ferramentas"
        if topo == "app":
            return 4, "linha de comando"
        return None

    def grafo(self):
        arestas = {}  # (from, to) -> one include that makes it
        for arquivo in self.arquivos():
            pasta = arquivo.rsplit("/", 1)[0]
            for m in INCLUDE.finditer(self.le(arquivo)):
                tipo, nome = m.groups()
                candidatos = [nome, f"{pasta}/{nome}"] if tipo == '"' else [f"include/{nome}"]
                for c in candidatos:
                    c = os.path.normpath(c).replace(os.sep, "/")
                    if os.path.isfile(os.path.join(self.raiz, c)):
                        destino = c.rsplit("/", 1)[0]
                        if destino != pasta and destino in self.pastas:
                            arestas.setdefault((pasta, destino), f"{arquivo} inclui {c}")
                        break
        return arestas

    def camadas(self):
        for pasta in self.pastas:
            if self.camada(pasta) is None:
                self.falha("camadas", f"{pasta}/: uma pasta do produto sem camada "
                           "(diga qual em tests/casa/casa.py e em docs/layout.md)")
        arestas = self.grafo()
        acima = 0
        for (de, para), exemplo in sorted(arestas.items()):
            a, b = self.camada(de), self.camada(para)
            if a and b and b[0] > a[0]:
                acima += 1
                self.falha("camadas", f"{exemplo}: de {a[1]} para {b[1]}, acima")
        circulos = self.circulos(arestas)
        for c in circulos:
            self.falha("camadas", "inclusões em círculo: " + " -> ".join(c + [c[0]]))
        usadas = {self.camada(p) for p in self.pastas} - {None}
        self.figuras = (f"grafo de inclusões: {len(self.pastas)} pastas, {len(usadas)} camadas, "
                        f"{len(arestas)} ligações entre pastas, {acima} para cima, "
                        f"{len(circulos)} círculos")

    @staticmethod
    def circulos(arestas):
        """The strongly connected parts of more than one folder (Tarjan)."""
        vizinhos = {}
        for de, para in arestas:
            vizinhos.setdefault(de, []).append(para)
            vizinhos.setdefault(para, [])
        indice, baixo, pilha, na_pilha, partes = {}, {}, [], set(), []

        def visita(v):
            indice[v] = baixo[v] = len(indice)
            pilha.append(v)
            na_pilha.add(v)
            for w in sorted(vizinhos[v]):
                if w not in indice:
                    visita(w)
                    baixo[v] = min(baixo[v], baixo[w])
                elif w in na_pilha:
                    baixo[v] = min(baixo[v], indice[w])
            if baixo[v] == indice[v]:
                parte = []
                while True:
                    w = pilha.pop()
                    na_pilha.discard(w)
                    parte.append(w)
                    if w == v:
                        break
                if len(parte) > 1:
                    partes.append(sorted(parte))

        for v in sorted(vizinhos):
            if v not in indice:
                visita(v)
        return partes

    # --- the layout table ---

    def layout(self):
        doc = "docs/layout.md"
        try:
            texto = self.le(doc)
        except OSError:
            self.falha("layout", f"{doc} não existe")
            return
        nomeadas = set()
        tabela = False  # inside the table of folders (| Folder | What is there |)
        for linha in texto.splitlines():
            if linha.startswith("| Folder |"):
                tabela = True
            elif not linha.startswith("|"):
                tabela = False
            if not tabela or not linha.startswith("| `"):
                continue
            for nome in re.findall(r"`([^`]+)`", linha.split("|")[1]):
                nome = nome.rstrip("/")
                nomeadas.add(nome)
                if not os.path.isdir(os.path.join(self.raiz, nome)):
                    self.falha("layout", f"{doc} nomeia {nome}/, que não existe")
        if not nomeadas:
            self.falha("layout", f"{doc} não tem a tabela das pastas")
        for pasta in self.todas:
            if not pasta:
                continue
            topo = pasta.split("/")[0]
            alvo = topo if topo in NAO_PRODUTO else pasta
            if alvo not in nomeadas:
                self.falha("layout", f"{alvo}/ guarda código e não está na tabela de {doc}")
                nomeadas.add(alvo)

    def confere(self):
        if len(self.pastas) < 5:
            self.falha("casa", f"só {len(self.pastas)} pastas do produto em {self.raiz}: "
                       "não é a árvore do projeto")
        self.nomes()
        self.app()
        self.shell()
        self.tabelas()
        self.camadas()
        self.layout()
        return self.falhas


def confere(raiz):
    casa = Casa(raiz)
    falhas = casa.confere()
    print(casa.figuras)
    for regra, texto in falhas:
        print(f"casa: [{regra}] {texto}")
    return 1 if falhas else 0


# --- the proof: one planted fault per rule, each found by its own rule ---

PLANTAS = {
    "nomes": [("adapters/apoio/Algo.cpp", "int x;\n")],
    "shell": [("jobs/Roda.cpp", 'void f() { std::system("ls"); }\n')],
    "tabelas": [("twin/preview/Barras2.cpp",
                 'const char* k[] = {"00110", "10001", "01001", "11000"};\n'),
                ("twin/virtual/Resposta2.cpp", "const unsigned char r[] = {0x1A, 0x32, 0x12};\n"),
                ("devices/Pergunta2.cpp", 'const char p[] = "\\x10\\x04\\x01";\n')],
    "app": [("app/modprint/VerboX.cpp", "#include <unistd.h>\n"),
            ("app/modprint/VerboY.cpp", '#include "adapters/ports/Rede.h"\n')],
    "camadas": [("devices/Sobe.h", '#include "adapters/ports/Rede.h"\n')],
    "layout": [("control/novo/Novo.h", "int y;\n")],
}


def prova(raiz):
    erros = 0
    for regra, plantas in sorted(PLANTAS.items()):
        with tempfile.TemporaryDirectory() as tmp:
            copia = os.path.join(tmp, "casa")
            shutil.copytree(raiz, copia, ignore=lambda d, nomes: [
                n for n in nomes if n.startswith(".") or arvore_de_build(os.path.join(d, n), n)])
            antes = {r for r, _ in Casa(copia).confere()}
            for caminho, texto in plantas:
                destino = os.path.join(copia, caminho)
                os.makedirs(os.path.dirname(destino), exist_ok=True)
                with open(destino, "a", encoding="utf-8") as f:
                    f.write(texto)
            depois = Casa(copia).confere()
            achadas = [t for r, t in depois if r == regra]
            # Each planted file must be named by the rule's findings
            # (a rule on folders names the folder).
            faltam = [c for c, _ in plantas if not any(
                c in t or (regra in ("nomes", "layout") and os.path.dirname(c) + "/" in t)
                for t in achadas)]
            if regra in antes or not achadas or faltam:
                print(f"casa --prova: a regra {regra} não achou {', '.join(faltam) or 'nada'}"
                      f"{' (já falhava antes)' if regra in antes else ''}")
                erros += 1
            else:
                print(f"casa --prova: {regra}: {achadas[0]}")
    return 1 if erros else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--prova":
        sys.exit(prova(sys.argv[2]))
    if len(sys.argv) == 2:
        sys.exit(confere(sys.argv[1]))
    print("uso: casa.py RAIZ | casa.py --prova RAIZ", file=sys.stderr)
    sys.exit(2)
