// kado: the conversion engine on the command line.
#include <CLI/CLI.hpp>
#include <iostream>

#include "engine/messages/messages.h"
#include "tools/kado/commands.h"
#include "tools/kado/index_location.h"
#include "tools/kado/progress_bar.h"

using namespace kado::cli;

int main(int argc, char** argv) {
    CLI::App app{"kado: reads Swedish bank files through the rule books of an index file"};
    app.require_subcommand(1);
    app.fallthrough();  // --index and --lang may also follow the command
    app.set_help_all_flag("--help-all", "Help for every command");

    std::string index;
    std::string lang;
    app.add_option("--index", index, "Index file (default: the delivered KadoIndexFile.xml)");
    app.add_option("--lang", lang, "Language of the engine's messages")->check(CLI::IsMember({"sv", "en"}));

    auto* types = app.add_subcommand("types", "List the file types of the rule books in the index folder");

    std::vector<std::string> identifyFiles;
    auto* identify = app.add_subcommand("identify", "Tell which file types can read each file");
    identify->add_option("FILE", identifyFiles, "Bank files")->required()->check(CLI::ExistingFile);

    ConvertOptions convert;
    std::string format = "xml";
    bool noValidate = false;
    auto* convertCmd = app.add_subcommand("convert", "Convert bank files into internal files");
    convertCmd->add_option("FILE", convert.inputs, "Bank files")->required();
    convertCmd->add_option("-o,--output", convert.output,
                           "Output file (one input) or folder (several inputs, or CSV)");
    convertCmd->add_option("--type", convert.types, "File type to read with (repeat for several; default: identify)")
        ->allow_extra_args(false);
    convertCmd->add_flag("--no-validate", noValidate, "Do not run the field checks");
    convertCmd->add_option("--format", format, "Output: xml (internal file), jsonl or csv")
        ->check(CLI::IsMember({"xml", "jsonl", "csv"}));
    convertCmd->add_option("-j,--jobs", convert.jobs, "Files converted in parallel")->check(CLI::Range(1, 64));

    std::string checkFile;
    std::vector<std::string> checkTypes;
    auto* check = app.add_subcommand("check", "Check a bank file line by line against its rule books");
    check->add_option("FILE", checkFile, "Bank file")->required()->check(CLI::ExistingFile);
    check->add_option("--type", checkTypes, "File type (repeat for several; default: identify)")
        ->allow_extra_args(false);

    std::string revalidateIn, revalidateOut;
    auto* revalidate = app.add_subcommand("revalidate", "Run the field checks on an internal file into a copy");
    revalidate->add_option("IN", revalidateIn, "Internal file")->required()->check(CLI::ExistingFile);
    revalidate->add_option("OUT", revalidateOut, "Marked copy")->required();

    std::string reportIn, reportType;
    auto* report = app.add_subcommand("report", "Print the validation report of an internal file");
    report->add_option("IN", reportIn, "Internal file")->required()->check(CLI::ExistingFile);
    report->add_option("--type", reportType, "File type of its first file part (default: the one it names)");

    std::string exportIn, exportDb;
    int exportPartNumber = 1;
    auto* exportCmd = app.add_subcommand("export", "Copy one file part of an internal file into a database");
    exportCmd->add_option("IN", exportIn, "Internal file")->required()->check(CLI::ExistingFile);
    exportCmd->add_option("DB", exportDb, "Database file to create")->required();
    exportCmd->add_option("--part", exportPartNumber, "File part, counted from 1")->required();

    std::string fieldsType;
    auto* fields = app.add_subcommand("fields", "List the fields of a file type with their rules");
    fields->add_option("--type", fieldsType, "File type")->required();

    // The first word that is no option nor an option's value names the command; an unknown one
    // is told as such rather than as a missing command.
    const CLI::App* commands[] = {types,      identify, convertCmd, check,
                                  revalidate, report,   exportCmd,  fields};
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--index" || word == "--lang") {
            ++i;
            continue;
        }
        if (word.empty() || word[0] == '-') continue;
        std::string known;
        for (const CLI::App* command : commands) {
            if (command->get_name() == word) known = word;
        }
        if (known.empty()) {
            std::cerr << "kado: unknown command '" << word << "'; the commands are:";
            for (const CLI::App* command : commands) std::cerr << ' ' << command->get_name();
            std::cerr << "\n";
            return kExitUsage;
        }
        break;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end well; every other argument problem is a usage error.
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    if (lang == "sv") kado::setInterfaceLanguage(kado::Language::Swedish);
    if (lang == "en") kado::setInterfaceLanguage(kado::Language::English);

    CommonOptions common;
    common.indexFile = index.empty() ? findIndexFile(programFolder()) : index;
    if (common.indexFile.empty()) {
        std::cerr << "kado: no index file found; looked at:\n";
        for (const auto& place : indexFileCandidates(programFolder())) std::cerr << "  " << place << '\n';
        std::cerr << "give one with --index\n";
        return kExitUsage;
    }

    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
    if (*types) return runTypes(common, out, err);
    if (*identify) return runIdentify(common, identifyFiles, out, err);
    if (*convertCmd) {
        convert.validate = !noValidate;
        convert.format = format == "jsonl" ? OutputFormat::JsonLines
                         : format == "csv" ? OutputFormat::Csv
                                           : OutputFormat::Xml;
        convert.progress = ProgressBar::stderrIsTerminal();
        return runConvert(common, convert, out, err);
    }
    if (*check) return runCheck(common, checkFile, checkTypes, out, err);
    if (*revalidate) return runRevalidate(common, revalidateIn, revalidateOut, out, err);
    if (*report) return runReport(common, reportIn, reportType, out, err);
    if (*exportCmd) return runExport(common, exportIn, exportDb, exportPartNumber, out, err);
    if (*fields) return runFields(common, fieldsType, out, err);
    return kExitUsage;
}
