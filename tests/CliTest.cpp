#include "EncryptedText.h"
#include "TestFiles.h"
#include "XorFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string AsString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class CliTest : public testing::Test {
protected:
    // Runs the tool in the folder with input on its stdin.
    Result run(std::vector<std::string> args, const std::string& input = "")
    {
        WriteFile(folder / ".stdin", ToBytes(input));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, (folder / ".stdin").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (folder / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
        args.insert(args.begin(), ZAMKOWNIK_CLI);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid;
        Result result;
        if (posix_spawn(&pid, ZAMKOWNIK_CLI, &actions, nullptr, argv.data(), environ) == 0) {
            int status;
            waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = AsString(ReadFile(folder / ".stdout"));
        result.err = AsString(ReadFile(folder / ".stderr"));
        for (const char* name : {".stdin", ".stdout", ".stderr"})
            fs::remove(folder / name);
        return result;
    }

    Bytes encryptedWithLibrary(const Bytes& content, std::u16string_view key)
    {
        WriteFile(folder / ".reference", content);
        XorEncryptFile(U16(folder / ".reference"), U16(folder / ".reference.enc"), key);
        Bytes encrypted = ReadFile(folder / ".reference.enc");
        fs::remove(folder / ".reference");
        fs::remove(folder / ".reference.enc");
        return encrypted;
    }

    TemporaryFolder folder;
};

TEST_F(CliTest, KeyFileRoundTripMakesTheWindowsFiles)
{
    const Bytes content = RandomBytes(1000, 9);
    WriteFile(folder / "raport.pdf", content);
    // One trailing CR LF is not part of the key; the UTF-8 key equals the window's UTF-16 one.
    WriteFile(folder / "klucz", ToBytes("Hasło 🔑\r\n"));

    Result encrypted = run({"encrypt", "--key-file", "klucz", "raport.pdf"});
    EXPECT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_EQ(encrypted.out, "Zaszyfrowano plik : raport.pdf\nNowy zaszyfrowany plik to : raport.pdf.enc\n");
    EXPECT_EQ(ReadFile(folder / "raport.pdf.enc"), encryptedWithLibrary(content, u"Hasło \U0001F511"));

    Result decrypted = run({"decrypt", "--key-file", "klucz", "raport.pdf.enc"});
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, "Zaszyfrowany plik to : raport.pdf.enc\nNowy odszyfrowany plik to : raport.pdf.dec\n");
    EXPECT_EQ(ReadFile(folder / "raport.pdf.dec"), content);
}

TEST_F(CliTest, PromptsForTheKeyOnStderr)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    Result result = run({"encrypt", "-o", "wynik", "a.txt"}, "1234\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Hasło : ");
    EXPECT_EQ(ReadFile(folder / "wynik"), encryptedWithLibrary(ToBytes("abc"), u"1234"));
}

TEST_F(CliTest, FailuresGoToStderrWithTheirMessages)
{
    WriteFile(folder / "a.txt", ToBytes("abc"));
    WriteFile(folder / "pusty", {});
    WriteFile(folder / "klucz", ToBytes("k"));
    fs::create_directory(folder / "katalog");
    const std::string dir = folder.path().string();
    const struct {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {{"encrypt", "--key-file", "klucz", "brak"}, "", 1,
         "zamkownik-cli: Brak wskazanej ścieżki do pliku, który chcesz zaszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", "katalog"}, "", 1,
         "zamkownik-cli: Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...\n"},
        {{"decrypt", "--key-file", "klucz", ""}, "", 1,
         "zamkownik-cli: Brak wskazanej ścieżki do pliku, który chcesz odszyfrować ...\n"},
        {{"encrypt", "--key-file", "pusty", "a.txt"}, "", 1, "zamkownik-cli: Klucz nie może być pusty.\n"},
        {{"encrypt", "--key-file", "brak", "a.txt"}, "", 1,
         "zamkownik-cli: Cannot open file \"" + dir + "/brak\". No such file or directory\n"},
        {{"encrypt", "a.txt"}, "", 1, "Hasło : zamkownik-cli: Nie podano hasła.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Result result = run(c.args, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "katalog", "klucz", "pusty"}));
}

TEST_F(CliTest, UsageErrorsAndHelp)
{
    WriteFile(folder / "a", ToBytes("x"));
    WriteFile(folder / "b", ToBytes("y"));
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("zamkownik-cli encrypt [--key-file PLIK_KLUCZA] [-o CEL] PLIK…"), std::string::npos);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"shred", "a"}, {"encrypt"}, {"encrypt", "--key"}, {"encrypt", "-o", "x", "a", "b"}}) {
        Result result = run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("Użycie:"), std::string::npos);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a", "b"}));
}

} // namespace
