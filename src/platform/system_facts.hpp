#pragma once
// The few facts of a launch that differ between the systems the launcher is built for. The
// build picks one set; nothing else in the program names a system, a runtime archive, the Java
// executable's name or a path separator.
#include <cstdint>
#include <string_view>

namespace kv::platform {

enum class ArchiveKind { zip, tar_gz };

// The headers a program file of the system carries.
enum class ExecutableFormat { pe, elf };

// How a staged update is put in place when the window closes: by a PowerShell script that outlives
// the program, or by the program itself once its window has closed (possible where the file of a
// running program may be replaced).
enum class CloseSwap { swap_script, after_window_closed };

struct SystemFacts {
  std::string_view os_name;             // what a version document's rule names this system
  std::string_view os_arch;             // a rule's architecture must equal it; empty: never compared
  std::string_view runtime_segment;     // system and architecture in the runtime archive's address
  ArchiveKind runtime_archive;
  std::string_view runtime_archive_name;  // the downloaded archive in the runtime folder
  std::string_view java_in_runtime;     // the Java executable inside the runtime, "/" separated
  std::string_view path_separator;      // between class-path and module-path entries
  std::string_view natives_classifier;  // the natives archive a library offers for this system
  // The Java picker's file filter: its name and the one extension it admits (empty: any file).
  std::string_view java_filter_name;
  std::string_view java_filter_extension;
  std::string_view executable_signature;  // the first bytes of every program file of this system
  ExecutableFormat executable_format;
  std::uint16_t executable_machine;       // the processor its programs are built for, as their headers name it
  CloseSwap close_swap;
};

inline constexpr SystemFacts kWindowsFacts{
    .os_name = "windows",
    .os_arch = "",
    .runtime_segment = "windows/x64",
    .runtime_archive = ArchiveKind::zip,
    .runtime_archive_name = "jre21.zip",
    .java_in_runtime = "bin/java.exe",
    .path_separator = ";",
    .natives_classifier = "natives-windows",
    .java_filter_name = "java.exe",
    .java_filter_extension = "exe",
    .executable_signature = "MZ",
    .executable_format = ExecutableFormat::pe,
#if defined(__aarch64__) || defined(_M_ARM64)
    .executable_machine = 0xaa64,  // IMAGE_FILE_MACHINE_ARM64
#else
    .executable_machine = 0x8664,  // IMAGE_FILE_MACHINE_AMD64
#endif
    .close_swap = CloseSwap::swap_script,
};

inline constexpr SystemFacts kLinuxFacts{
    .os_name = "linux",
#if defined(__aarch64__)
    .os_arch = "arm64",
    .runtime_segment = "linux/aarch64",
#else
    .os_arch = "x86_64",
    .runtime_segment = "linux/x64",
#endif
    .runtime_archive = ArchiveKind::tar_gz,
    .runtime_archive_name = "jre21.tar.gz",
    .java_in_runtime = "bin/java",
    .path_separator = ":",
#if defined(__aarch64__)
    .natives_classifier = "natives-linux-arm64",
#else
    .natives_classifier = "natives-linux",
#endif
    .java_filter_name = "java",
    .java_filter_extension = "",
    .executable_signature = "\x7f" "ELF",
    .executable_format = ExecutableFormat::elf,
#if defined(__aarch64__)
    .executable_machine = 183,  // EM_AARCH64
#else
    .executable_machine = 62,  // EM_X86_64
#endif
    .close_swap = CloseSwap::after_window_closed,
};

#if defined(_WIN32)
inline constexpr const SystemFacts& kThisSystem = kWindowsFacts;
#elif defined(__linux__)
inline constexpr const SystemFacts& kThisSystem = kLinuxFacts;
#else
#error "no system facts for this system"
#endif

}  // namespace kv::platform
