// One RefreshStatus of the real main dialog (created modelessly, real tree,
// real registry and service manager under Wine) against the bare platform
// calls it must make. Prints key=value lines:
//   refresh_ns, bare_ns                medians over the timed iterations
//   refresh_p10_ns ... bare_p90_ns     spread
//   refresh_memory_ns                  RefreshStatus against the in-memory
//                                      platform: the dialog's own share
//   platform_ns                        time inside the seams during one refresh
//                                      (platform_registry_ns + _services_ns)
//   engine_* / bare_*                  platform calls per refresh, by kind
//   create_ns                          the dialog's first creation (one sample)
//   hidden_build_ns, hidden_refresh_ns BuildTree and the refresh after it in a
//                                      hidden dialog, as at start-up
// Run it on the state after applying every benchmarked tweak.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bare_refresh.h"
#include "bench/bench_state.h"
#include "bench/counting_platform.h"
#include "bench/qpc_timer.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "platform/win32/win32_platform.h"
#include "ui/main_dlg.h"
#include "win/app.h"

namespace {

constexpr int kWarmUp = 10;

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Print(const char* name, double value) { std::printf("%s=%.0f\n", name, value); }
void Print(const char* name, int value) { std::printf("%s=%d\n", name, value); }

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
    ql::CurrentPlatform() = ql::Win32Platform();
    ql::InitAppTitleFromModule();
    win::InitRichEdit();

    win::CModelessDialog<CMainDlg> dlg(nullptr);
    bool created = false;
    const double createNs = bench::TimeOnce([&] { created = dlg.Create(); });
    if (!created) {
        std::printf("error: the main dialog cannot be created\n");
        return 1;
    }
    PumpMessages();

    for (int i = 0; i < kWarmUp; ++i) {
        dlg.RefreshStatus();
        bench::BareRefreshCalls();
        PumpMessages();
    }

    // Alternating, so that drift in Wine's server load hits both alike.
    std::vector<double> refresh, bare;
    for (int i = 0; i < iterations; ++i) {
        refresh.push_back(bench::TimeOnce([&] { dlg.RefreshStatus(); }));
        PumpMessages();
        bare.push_back(bench::TimeOnce([] { bench::BareRefreshCalls(); }));
    }

    // Round trips and the time inside the seams, through counting decorators.
    bench::CountingRegistry countingReg(*ql::Win32Platform().registry);
    bench::CountingServices countingSc(*ql::Win32Platform().services);
    std::vector<double> platformNs, registryNs, servicesNs;
    {
        ql::Platform counted = ql::Win32Platform();
        counted.registry = &countingReg;
        counted.services = &countingSc;
        ql::ScopedPlatform scope(counted);
        for (int i = 0; i < 50; ++i) {
            countingReg.Reset();
            countingSc.Reset();
            dlg.RefreshStatus();
            PumpMessages();
            platformNs.push_back(countingReg.TotalNs() + countingSc.TotalNs());
            registryNs.push_back(countingReg.TotalNs());
            servicesNs.push_back(countingSc.TotalNs());
        }
    }
    bench::BareCounts bareCounts;
    bench::BareRefreshCalls(&bareCounts);

    // The dialog's own share: the same refresh with a platform that answers
    // from memory, in the same state.
    std::vector<double> memoryNs;
    {
        ql::MemoryPlatform memory;
        const std::string error = bench::PrepareRegistry(memory.registry);
        if (!error.empty()) {
            std::printf("error: in-memory state: %s\n", error.c_str());
            return 1;
        }
        for (const char* name : bench::kBenchServices) memory.services.Install(name, 3);
        CTweakEngine engine;
        for (int i = 0; i < bench::kAppliedIdCount; ++i) engine.ApplyTweak(bench::kAppliedIds[i]);
        for (int i = 0; i < kWarmUp; ++i) dlg.RefreshStatus();
        for (int i = 0; i < iterations; ++i) {
            memoryNs.push_back(bench::TimeOnce([&] { dlg.RefreshStatus(); }));
            PumpMessages();
        }
    }

    // Start-up's share: the tree built afresh and marked while the dialog is
    // not yet shown.
    ::ShowWindow(dlg.m_hWnd, SW_HIDE);
    std::vector<double> buildNs, firstRefreshNs;
    for (int i = 0; i < 20; ++i) {
        buildNs.push_back(bench::TimeOnce([&] { dlg.BuildTree(); }));
        firstRefreshNs.push_back(bench::TimeOnce([&] { dlg.RefreshStatus(); }));
        PumpMessages();
    }

    Print("iterations", iterations);
    Print("create_ns", createNs);
    Print("hidden_build_ns", bench::Median(buildNs));
    Print("hidden_refresh_ns", bench::Median(firstRefreshNs));
    Print("refresh_ns", bench::Median(refresh));
    Print("refresh_p10_ns", bench::Quantile(refresh, 0.1));
    Print("refresh_p90_ns", bench::Quantile(refresh, 0.9));
    Print("bare_ns", bench::Median(bare));
    Print("bare_p10_ns", bench::Quantile(bare, 0.1));
    Print("bare_p90_ns", bench::Quantile(bare, 0.9));
    Print("refresh_memory_ns", bench::Median(memoryNs));
    Print("platform_ns", bench::Median(platformNs));
    Print("platform_registry_ns", bench::Median(registryNs));
    Print("platform_services_ns", bench::Median(servicesNs));

    using R = bench::CountingRegistry;
    using S = bench::CountingServices;
    Print("engine_reg_open", countingReg.tally[R::kOpen].calls);
    Print("engine_reg_query", countingReg.tally[R::kQuery].calls);
    Print("engine_reg_close", countingReg.tally[R::kClose].calls);
    Print("engine_reg_other", countingReg.TotalCalls() - countingReg.tally[R::kOpen].calls -
                                  countingReg.tally[R::kQuery].calls -
                                  countingReg.tally[R::kClose].calls);
    Print("engine_sc_open_manager", countingSc.tally[S::kOpenManager].calls);
    Print("engine_sc_open_service", countingSc.tally[S::kOpenService].calls);
    Print("engine_sc_query", countingSc.tally[S::kQuery].calls);
    Print("engine_sc_close", countingSc.tally[S::kClose].calls);
    Print("engine_sc_other", countingSc.TotalCalls() - countingSc.tally[S::kOpenManager].calls -
                                 countingSc.tally[S::kOpenService].calls -
                                 countingSc.tally[S::kQuery].calls - countingSc.tally[S::kClose].calls);
    Print("bare_reg_open", bareCounts.regOpen);
    Print("bare_reg_query", bareCounts.regQuery);
    Print("bare_reg_close", bareCounts.regClose);
    Print("bare_sc_open_manager", bareCounts.scOpenManager);
    Print("bare_sc_open_service", bareCounts.scOpenService);
    Print("bare_sc_query", bareCounts.scQuery);
    Print("bare_sc_close", bareCounts.scClose);

    dlg.DestroyWindow();
    return 0;
}
