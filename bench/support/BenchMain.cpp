// The main of every benchmark program: Google Benchmark's own run, but a program in which a
// benchmark's timed work failed (a benchmark that ended with SkipWithError) exits non-zero, so that
// a broken benchmark never passes for a figure. The reporter is the one --benchmark_format names:
// console or json (the library's CSV reporter is deprecated and not offered).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A reporter of the given kind that counts the runs that ended in an error.
template <class Base>
class FailureCounting final : public Base {
public:
    using Base::Base;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const auto& run : runs)
            if (run.error_occurred) ++failed_;
        Base::ReportRuns(runs);
    }
    int Failed() const { return failed_; }

private:
    int failed_ = 0;
};

// The value of the flag --name=value as given last, or fallback.
std::string_view Flag(int argc, char** argv, std::string_view name, std::string_view fallback) {
    const std::string flag = "--" + std::string(name) + "=";
    std::string_view value = fallback;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) == flag) value = arg.substr(flag.size());
    }
    return value;
}

// The console's options as the library's own main takes them from its flags: colour on a
// terminal unless --benchmark_color says otherwise, tabular counters on --benchmark_counters_tabular.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    const std::string_view color = Flag(argc, argv, "benchmark_color", "auto");
    const bool colored = color == "auto" ? isatty(STDOUT_FILENO) != 0 : (color == "true" || color == "yes");
    const std::string_view tabular = Flag(argc, argv, "benchmark_counters_tabular", "false");
    int options = benchmark::ConsoleReporter::OO_None;
    if (colored) options |= benchmark::ConsoleReporter::OO_Color;
    if (tabular == "true" || tabular == "yes") options |= benchmark::ConsoleReporter::OO_Tabular;
    return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

template <class Reporter>
int Run(Reporter& reporter) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string format(Flag(argc, argv, "benchmark_format", "console"));
    const benchmark::ConsoleReporter::OutputOptions console = ConsoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (format == "json") {
        FailureCounting<benchmark::JSONReporter> reporter;
        return Run(reporter);
    }
    if (format != "console") {
        std::cerr << "--benchmark_format=" << format << ": only console and json are offered\n";
        return 1;
    }
    FailureCounting<benchmark::ConsoleReporter> reporter(console);
    return Run(reporter);
}
