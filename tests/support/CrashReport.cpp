// Preloaded into every program a test starts (LD_PRELOAD, set by
// tests/support/ProcessGroups.cpp): a program that dies of a fatal signal
// first prints its stack on its standard error, where the test keeps its
// output, so that a crash seen once in a few hundred runs leaves more than its
// exit status. The test side turns the frames into function names
// (testsupport::Process::wait). Programs that set their own handlers keep them.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Room for the handler when the stack itself overflowed.
alignas(16) char g_SignalStack[64 * 1024];

void Say(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0') ++n;
    while (n > 0)
    {
        const ssize_t k = ::write(STDERR_FILENO, text, n);
        if (k <= 0) return;
        text += k;
        n -= size_t(k);
    }
}

void ReportAndDie(int number)
{
    char digits[12];
    int n = 0;
    for (int v = number; n == 0 || v != 0; v /= 10) digits[n++] = char('0' + v % 10);
    char text[12];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    Say("\n*** stopped by signal ");
    Say(text);
    Say(", its stack:\n");
    void* frames[96];
    backtrace_symbols_fd(frames, backtrace(frames, 96), STDERR_FILENO);
    Say("*** end of stack\n");
    // SA_RESETHAND put the default back: the program ends of the same signal.
    ::raise(number);
}

__attribute__((constructor)) void InstallCrashReport()
{
    // backtrace loads its unwinder on first use, which a crashing program may
    // no longer be able to do.
    void* frame[1];
    backtrace(frame, 1);
    stack_t stack{};
    stack.ss_sp = g_SignalStack;
    stack.ss_size = sizeof g_SignalStack;
    sigaltstack(&stack, nullptr);
    struct sigaction report{};
    report.sa_handler = ReportAndDie;
    report.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&report.sa_mask);
    for (int number : kFatalSignals)
    {
        struct sigaction old{};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(number, &report, nullptr);
    }
}
} // namespace
