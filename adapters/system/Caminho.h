#pragma once
// Files written where other users also write (/tmp, a shared folder): the folder a path names is
// reached without following a symbolic link that someone else planted, and the file is then
// opened inside that folder by its last name, never through a link. Only links owned by root or
// by this process's user are followed on the way: anyone else's could point the write at a file
// of theirs or at a system file.

#include <string>

namespace quorvelt::caminho {

// The folder that holds `arquivo`, opened (O_PATH) along the way above; `nome` gets the last
// name of the path, to be opened with openat(..., O_NOFOLLOW). -1 with errno set when it cannot
// be reached; errno is ELOOP when a link of another user lies on the way (see `link`, which then
// names it).
struct Pasta {
  int fd = -1;
  std::string nome;
  std::string link;  // the untrusted link met, as it was reached
};
Pasta AbrePastaDe(const std::string& arquivo);

// The reason for a failed AbrePastaDe or openat in it, in the operator's words.
std::string Motivo(int erro, const Pasta& p);

// A new file `arquivo`, created (O_EXCL, never through a link, mode `modo`) in a folder reached
// as above: its descriptor, or -1 with errno set (EEXIST when the name is taken).
int CriaNovo(const std::string& arquivo, int modo, Pasta* pasta = nullptr);

// `bytes` as the whole content of `arquivo`, written to a new hidden file beside it and renamed
// over it: a link standing there is replaced, never followed, and a reader never sees half a
// file. "" when it worked, else the reason in the operator's words.
std::string GravaInteiro(const std::string& arquivo, const std::string& bytes, int modo);

// Eight random letters and digits, for a hidden temporary's name.
std::string Sufixo();

}  // namespace quorvelt::caminho
