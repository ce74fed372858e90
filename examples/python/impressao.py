#!/usr/bin/env python3
"""A host in Python: drives the component's C interface through ctypes, answers its boxes
itself, and prints one check and one membership card on the installation's devices
(QUORVELT_CONFIG names the settings file when set).

    python3 impressao.py [BIBLIOTECA]   (default: libquorvelt.so.1 through the system's loader)
"""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libquorvelt.so.1")

MENSAGEM = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int)
PERGUNTA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)


class ModPrintOperador(ctypes.Structure):
    _fields_ = [("contexto", ctypes.c_void_p), ("mensagem", MENSAGEM), ("pergunta", PERGUNTA)]


lib.ModPrint_DefineOperador.argtypes = [ctypes.POINTER(ModPrintOperador)]
lib.ModPrint_DefineOperador.restype = None
lib.ModPrint_Versao.restype = ctypes.c_char_p
lib.ModPrint_Cria.restype = ctypes.c_void_p
lib.ModPrint_Destroi.argtypes = [ctypes.c_void_p]
lib.ModPrint_UltimoErro.restype = ctypes.c_char_p
lib.ModPrint_UltimoErroNumero.restype = ctypes.c_int32
lib.ModPrint_mSubImprimeCheque.argtypes = [ctypes.c_void_p] + [ctypes.c_char_p] * 4
lib.ModPrint_mSubImprimeCheque.restype = ctypes.c_int16
lib.ModPrint_mSubImprimeCarteirinha.argtypes = [ctypes.c_void_p] + [ctypes.c_char_p] * 2
lib.ModPrint_mSubImprimeCarteirinha.restype = ctypes.c_int16

caixas = []


def mensagem(_contexto, texto, exclamacao):
    caixas.append(texto.decode())
    print(("[!] " if exclamacao else "[OK] ") + texto.decode(), flush=True)


def pergunta(_contexto, texto):
    caixas.append(texto.decode())
    print("[?] " + texto.decode() + " -> Sim", flush=True)
    return 1


# The callbacks must stay alive while the component may call them.
operador = ModPrintOperador(None, MENSAGEM(mensagem), PERGUNTA(pergunta))
lib.ModPrint_DefineOperador(ctypes.byref(operador))
print("Quorvelt " + lib.ModPrint_Versao().decode())


def confere(metodo, resultado):
    """A call that printed nothing says why, whatever it returned."""
    if lib.ModPrint_UltimoErroNumero() != 0:
        print("%s: %s (erro %d)" % (metodo, lib.ModPrint_UltimoErro().decode(),
                                    lib.ModPrint_UltimoErroNumero()))
    print("%s: %s" % (metodo, "True" if resultado == -1 else "False"), flush=True)
    return resultado == -1


controle = lib.ModPrint_Cria()
if not controle:
    print("ModPrint_Cria: " + lib.ModPrint_UltimoErro().decode())
    sys.exit(1)
ok = confere("mSubImprimeCheque",
             lib.ModPrint_mSubImprimeCheque(controle, b"1234.56", b"20991231", b"000123",
                                            "SALÃO BELA VISTA LTDA".encode()))
ok = confere("mSubImprimeCarteirinha",
             lib.ModPrint_mSubImprimeCarteirinha(controle, b"0012345", "Ana Maria".encode())) and ok
lib.ModPrint_Destroi(controle)
lib.ModPrint_DefineOperador(None)
print("caixas: %d" % len(caixas))
sys.exit(0 if ok else 1)
