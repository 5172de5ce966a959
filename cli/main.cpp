/*
 * Reads the first argument as a command and hands the rest to that command's runner, whose return
 * value becomes the exit status. Help and version are answered here without running a command.
 * Interrupt cleanup is installed and a console message box is registered as the message service
 * before any command runs. The service is scoped, so it lasts until main returns. Status 2 is kept
 * for usage errors: no command, or an unknown one.
 */
#include "Commands.h"

#include "InterruptCleanup.h"
#include "MessageBox.h"
#include "VersionInfo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Goes to standard error with status 2 on a usage error, and to standard output with status 0 when
// help is asked for.
const char* const usage =
    "Usage: glintrove-cli <command> [arguments]\n"
    "  or:  glintrove-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  caches                      List the web caches found on this machine: kind,\n"
    "                              name, folder, separated by tabs.\n"
    "  list [--cache <folder>] [--by-content] [--long]\n"
    "                              Search the web cache of the Wine prefix\n"
    "                              ($WINEPREFIX, else ~/.wine), or the cache in\n"
    "                              <folder>, and print one line per image: slot,\n"
    "                              file name, folder, full path, separated by tabs\n"
    "                              (control characters escaped).\n"
    "  preview <file> <out.bmp>    Decode a PNG file (or a browser cache's entry\n"
    "                              file) as the preview shows it and write that\n"
    "                              picture as a 24-bit BMP.\n"
    "  export [--cache <cache>] [--by-content] <folder> [<slot>...]\n"
    "                              Search, then copy the given slots (all when none\n"
    "                              is given) into <folder> as .png files.\n"
    "\n"
    "'glintrove-cli <command> --help' tells more about a command.\n"
    "\n"
    "Messages go to standard error as \"<title>: <text>\".\n"
    "\n"
    "Exit status: 0 success, 1 an error was reported, 2 usage error.\n";

} // namespace

int main(int argc, char** argv)
{
    platform::InstallInterruptCleanup();
    platform::ConsoleMessageBox console;
    // The service object lives for the whole of main, so every runner reports through the console
    // box.
    platform::ScopedMessageBoxService messages(console);

    // With no command given, argc is 1.
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("glintrove-cli %d.%d\n", platform::VersionMajor(), platform::VersionMinor());
        return 0;
    }
    // Covers only the arguments after the command. With argc equal to 2 the range is empty and the
    // runner still receives it.
    cli::Args args(argv + 2, argv + argc);
    if (command == "list")
        return cli::RunList(args);
    if (command == "preview")
        return cli::RunPreview(args);
    if (command == "export")
        return cli::RunExport(args);
    if (command == "caches")
        return cli::RunCaches(args);
    // Names the unknown command first and then repeats the whole usage text.
    std::fprintf(stderr, "glintrove-cli: unknown command '%s'\n\n%s", command.c_str(), usage);
    return 2;
}
