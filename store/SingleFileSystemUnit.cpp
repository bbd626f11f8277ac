// Functions on a container file as a whole, without opening it as a file
// system: its physical file with all parts, password tests, and
// self-extracting copies.
#include "store/HugeFile.h"
#include "store/PageFileManager.h"
#include "store/PageProtection.h"
#include "store/SingleFileSystem.h"

#include "crypto/SecureMemory.h"
#include "store/DirectoryElement.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace kavro {

namespace {

std::unique_ptr<TPageFileManager> openForReading(const std::string& FileName, const std::string& Password)
{
    return std::make_unique<TPageFileManager>(FileName, fmOpenRead, Password, "", "", false, kDefaultPageSize,
                                              kDefaultExtentPageCount, -1);
}

// Keeps the text before the first NUL, or all of it when there is none (find then returns npos);
// for example "abc\0xyz" becomes "abc".
std::string untilZero(const std::string& Text) { return Text.substr(0, Text.find('\0')); }

} // namespace

bool RenameSFS(const std::string& FileName, const std::string& NewName)
{
    TSFSHugeFile file(FileName, false, true, false, -1);
    return file.RenameFile(NewName);
}

bool CopySFS(const std::string& FileName, const std::string& NewName)
{
    TSFSHugeFile file(FileName, true, false, false, -1);
    return file.CopyFile(NewName);
}

bool DeleteSFS(const std::string& FileName)
{
    TSFSHugeFile file(FileName, false, true, false, -1);
    return file.DeleteFile();
}

// Opening is the test: any exception while constructing or opening counts as "not a container",
// and a file that did open is closed before returning true.
bool IsSFSFile(const std::string& FileName)
{
    try {
        TSFSHugeFile file(FileName, true, false, false, -1);
        const bool opened = file.Open(false, false);
        if (opened)
            file.Close();
        return opened;
    } catch (const Exception&) {
        return false;
    }
}

// Compares device and inode, so two different paths that reach the same file (links or relative
// forms) match; if either path cannot be stat'ed, the result is false, so an output file that does
// not exist yet never matches.
bool SameDiskFile(const std::string& A, const std::string& B)
{
    struct stat a {}, b {};
    return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Checks each physical part of a container split over several files, not only the name it was
// opened by.
bool IsPartOf(TSFSHugeFile& File, const std::string& Name)
{
    for (size_t i = 0; i < File.PartCount(); ++i)
        if (SameDiskFile(File.Part(i).FileName(), Name))
            return true;
    return false;
}

void MakeSFX(const std::string& SFSFileName, const std::string& SFXStubFileName, const std::string& OutFileName)
{
    if (SFXStubFileName.empty())
        throw Exception("MakeSFX - SFXStub file name is blank");
    // Both inputs must exist before the container is opened, and each failure names the file that
    // is missing.
    struct stat st {};
    if (::stat(SFXStubFileName.c_str(), &st) != 0)
        throw Exception("MakeSFX - Cannot open file " + SFXStubFileName);
    if (::stat(SFSFileName.c_str(), &st) != 0)
        throw Exception("MakeSFX - Cannot open file " + SFSFileName);
    TSFSHugeFile container(SFSFileName, true, false, false, -1);
    if (!container.Open(false, true))
        throw Exception("MakeSFX - Cannot open file " + SFSFileName);
    // Creating the output empties it before anything is read from it.
    if (IsPartOf(container, OutFileName) || SameDiskFile(SFXStubFileName, OutFileName))
        throw Exception("MakeSFX - the output file " + OutFileName + " is one of the files it is made from");
    TFileStream stub(SFXStubFileName, fmOpenRead | fmShareDenyWrite);
    TFileStream out(OutFileName, fmCreate);
    // The output is the stub's bytes followed by the container's stream, so the stub has to be
    // copied first.
    out.CopyFrom(stub, 0);
    container.SaveToStream(out);
    container.Close();
}

// An unencrypted container accepts any password. An encrypted one needs both the header check and,
// when the directory holds records, a directory that deciphers.
bool IsPasswordValid(const std::string& FileName, const std::string& Password)
{
    const auto pfm = openForReading(FileName, Password);
    if (!pfm->Header.Encrypted)
        return true;
    // When no check is installed, `passed` stays false, so an encrypted container then rejects
    // every password.
    const auto& check = PageProtection().CheckPassword;
    std::string key;
    const bool passed = check && check(pfm->Header.PasswordHeader, Password, key);
    // The derived key is only needed for the check, so it is wiped whether the check passed or
    // not.
    SecureWipe(key.data(), key.size());
    // Beyond the header's 16-bit check, the directory must decipher; a
    // container that never held a record cannot tell, and its engine then
    // refuses to encipher anything under the key.
    return passed && (pfm->Header.DIRItemCount <= 0 || pfm->DirectoryDeciphers());
}

// For an unencrypted container this returns true and leaves Password untouched. Otherwise Password
// is written only when the answer is accepted.
bool RestorePasswordByControlAnswer(const std::string& FileName, const std::string& Answer, std::string& Password)
{
    const auto pfm = openForReading(FileName, "");
    if (!pfm->Header.Encrypted)
        return true;
    const auto& check = PageProtection().CheckAnswer;
    std::string restored;
    if (!check || !check(pfm->Header.PasswordHeader, Answer, restored))
        return false;
    Password = restored;
    return true;
}

std::string GetControlQuestion(const std::string& FileName)
{
    const auto pfm = openForReading(FileName, "");
    const auto& decrypt = PageProtection().DecryptQuestion;
    // Returns an empty question for an unencrypted container or when no decryptor is installed.
    if (!pfm->Header.Encrypted || !decrypt)
        return {};
    return untilZero(decrypt(pfm->Header.PasswordHeader));
}

// No password is needed, because only the header's flag is read.
bool IsSingleFileEncrypted(const std::string& FileName) { return openForReading(FileName, "")->Header.Encrypted != 0; }

// Wraps the text in Quote and doubles every Quote inside it. For example, a'b with ' gives 'a''b',
// and empty text gives two quotes.
std::string QuotedText(const std::string& Text, char Quote)
{
    std::string out(1, Quote);
    for (char c : Text) {
        out += c;
        if (c == Quote)
            out += Quote;
    }
    return out + Quote;
}

} // namespace kavro
