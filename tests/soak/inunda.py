#!/usr/bin/env python3
"""A serial printer behind a device server that talks back without end.

    inunda.py PASTA PORTA_ARQ [--quieto]

Listens on 127.0.0.1 (a free port), and writes "socket://127.0.0.1:PORT" to PORTA_ARQ once it
takes connections. Every connection is one document: what it receives is kept in the hidden
file PASTA/.NNNN while it is open, and becomes PASTA/NNNN.bin when the peer closes (a
connection that received nothing prints nothing and leaves no file). While a connection is
open the device sends to it as fast as the peer takes it, never stopping to wait for it, and
always reads what comes first: a host that does not read is never the device's fault. With
--quieto it sends nothing (the same document printed on a quiet device).

SIGTERM or SIGINT: every open document is kept, and one line goes to stdout:
"CONEXOES DOCUMENTOS BYTES_RECEBIDOS BYTES_ENVIADOS".
"""

import errno
import os
import selectors
import signal
import socket
import sys

# Every byte value, XON/XOFF and NUL included: a device's chatter is not text.
BLOCO = bytes(range(256)) * 256
# Twice over, so a send from any position is one slice with no copy.
DOBRO = memoryview(BLOCO * 2)


class Conexao:
    def __init__(self, sock, numero, pasta):
        self.sock = sock
        self.numero = numero
        self.pasta = pasta
        self.parcial = os.path.join(pasta, ".%04d" % numero)
        self.arquivo = None
        self.recebidos = 0
        self.enviados = 0
        self.posicao = 0  # where the next send starts in BLOCO

    def recebe(self, dados):
        if self.arquivo is None:
            self.arquivo = open(self.parcial, "wb")
        self.arquivo.write(dados)
        self.recebidos += len(dados)

    def fecha(self):
        """Keeps the document, if anything came."""
        try:
            self.sock.close()
        except OSError:
            pass
        if self.arquivo is None:
            return False
        self.arquivo.close()
        os.rename(self.parcial, os.path.join(self.pasta, "%04d.bin" % self.numero))
        return True


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--quieto"):
        sys.stderr.write("uso: inunda.py PASTA PORTA_ARQ [--quieto]\n")
        return 2
    pasta, porta_arq = sys.argv[1], sys.argv[2]
    inunda = len(sys.argv) == 3
    os.makedirs(pasta, exist_ok=True)

    ouvinte = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ouvinte.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ouvinte.bind(("127.0.0.1", 0))
    ouvinte.listen(64)
    ouvinte.setblocking(False)

    sel = selectors.DefaultSelector()
    sel.register(ouvinte, selectors.EVENT_READ, None)
    abertas = {}
    totais = {"conexoes": 0, "documentos": 0, "recebidos": 0, "enviados": 0}
    parar = []

    def sinal(_num, _quadro):
        parar.append(True)

    signal.signal(signal.SIGTERM, sinal)
    signal.signal(signal.SIGINT, sinal)

    def encerra(c):
        sel.unregister(c.sock)
        del abertas[c.sock]
        totais["recebidos"] += c.recebidos
        totais["enviados"] += c.enviados
        if c.fecha():
            totais["documentos"] += 1

    temp = porta_arq + ".tmp"
    with open(temp, "w") as f:
        f.write("socket://127.0.0.1:%d\n" % ouvinte.getsockname()[1])
    os.rename(temp, porta_arq)

    while not parar:
        try:
            eventos = sel.select(0.5)
        except InterruptedError:
            continue
        for chave, mascara in eventos:
            if chave.data is None:
                try:
                    sock, _ = ouvinte.accept()
                except (BlockingIOError, InterruptedError):
                    continue
                sock.setblocking(False)
                totais["conexoes"] += 1
                c = Conexao(sock, totais["conexoes"], pasta)
                abertas[sock] = c
                quer = selectors.EVENT_READ | (selectors.EVENT_WRITE if inunda else 0)
                sel.register(sock, quer, c)
                continue
            c = chave.data
            if mascara & selectors.EVENT_READ:
                # Read until the socket is empty, so what the host sends is never held up.
                fim = False
                while True:
                    try:
                        dados = c.sock.recv(65536)
                    except (BlockingIOError, InterruptedError):
                        break
                    except OSError:
                        # A host that closes with our chatter unread resets the connection;
                        # what it sent before is already taken.
                        fim = True
                        break
                    if not dados:
                        fim = True
                        break
                    c.recebe(dados)
                if fim:
                    encerra(c)
                    continue
            if mascara & selectors.EVENT_WRITE:
                try:
                    n = c.sock.send(DOBRO[c.posicao : c.posicao + len(BLOCO)])
                    c.enviados += n
                    c.posicao = (c.posicao + n) % len(BLOCO)
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError as e:
                    if e.errno not in (errno.EPIPE, errno.ECONNRESET):
                        raise
                    # The host is gone: reading tells the end, after what it sent.
                    sel.modify(c.sock, selectors.EVENT_READ, c)

    for c in list(abertas.values()):
        encerra(c)
    print(
        "%d %d %d %d"
        % (totais["conexoes"], totais["documentos"], totais["recebidos"], totais["enviados"]),
        flush=True,
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
