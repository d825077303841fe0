// The C++ library parts the scoreboard leans on, on Windows: files and folders with
// std::filesystem (wide paths underneath), a thread with a condition variable, and stdout.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

int main() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / u8"quadrimo-smoke-\u00e7\u00e3o";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "CONFIG.ini";
    { std::ofstream(file, std::ios::binary) << "[INFO]\r\nPONTOS1=78\r\n"; }
    fs::rename(file, folder / "CONFIG.new");
    const auto size = fs::file_size(folder / "CONFIG.new");

    std::mutex mutex;
    std::condition_variable changed;
    bool answered = false;
    std::thread worker([&] {
        std::lock_guard lock(mutex);
        answered = true;
        changed.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered; });
    }
    worker.join();
    fs::remove_all(folder);

    if (size != 20 || fs::exists(folder)) {
        std::cout << "smoke-console: FAILED size=" << size << "\n";
        return 1;
    }
    std::cout << "smoke-console: ok, files and a thread in " << fs::temp_directory_path().string() << "\n";
    return 0;
}
