// A seeded mutation loop for the fuzz targets where libFuzzer is not at hand:
// it runs every seed, then mutations of them, through LLVMFuzzerTestOneInput,
// under the sanitizers of the build.  It takes the command line of libFuzzer
// that the build and `make fuzz` use:
//   fuzz_<name> [-runs=N] [-seed=S] [-max_total_time=SECONDS] DIR...
// Every file in each DIR is a seed.  With the same seed and runs it tries the
// same inputs, so a failure found is found again.
#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

void load_seeds(const std::string& dir, std::vector<Bytes>& seeds) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
    if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::closedir(d);
}

// One to four of: a bit flipped, a byte replaced (at random, or by a value
// at the edge of a range), bytes inserted, a span erased, a span copied over
// another place, the input cut short.
void mutate(Bytes& b, std::mt19937_64& rng, std::size_t max_size) {
  static const std::uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x20, 0x1B, 0x0A};
  const int count = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    const std::size_t n = b.size();
    const std::size_t at = n ? rng() % n : 0;
    switch (rng() % 7) {
      case 0:
        if (n) b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (n) b[at] = static_cast<std::uint8_t>(rng());
        break;
      case 2:
        if (n) b[at] = edges[rng() % sizeof edges];
        break;
      case 3: {
        const std::size_t k = 1 + rng() % 8;
        for (std::size_t j = 0; j < k && b.size() < max_size; ++j)
          b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng()));
        break;
      }
      case 4:
        if (n)
          b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(n, at + 1 + rng() % 16)));
        break;
      case 5:
        if (n > 1) {
          const std::size_t from = rng() % n, len = 1 + rng() % std::min<std::size_t>(n - from, 64);
          const std::size_t to = rng() % (n - len + 1);
          std::memmove(b.data() + to, b.data() + from, std::min(len, n - from));
        }
        break;
      case 6:
        if (n) b.resize(at);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  std::uint64_t seed = 1;
  long seconds = 0;
  std::vector<Bytes> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0)
      runs = std::atol(a.c_str() + 6);
    else if (a.rfind("-seed=", 0) == 0)
      seed = std::strtoull(a.c_str() + 6, nullptr, 10);
    else if (a.rfind("-max_total_time=", 0) == 0)
      seconds = std::atol(a.c_str() + 16);
    else if (a[0] != '-')
      load_seeds(a, seeds);
  }
  if (seeds.empty()) seeds.emplace_back();
  std::size_t max_size = 64;
  for (const Bytes& s : seeds) max_size = std::max(max_size, 2 * s.size());
  for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937_64 rng(seed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long done = 0;
  // With a time given (make fuzz) the loop runs for that long; else for the
  // runs asked, as the test run asks.
  for (; seconds > 0 ? std::chrono::steady_clock::now() < until : done < runs; ++done) {
    Bytes input = seeds[rng() % seeds.size()];
    mutate(input, rng, max_size);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("mutation loop: %zu seeds, %ld mutated inputs, seed %llu\n", seeds.size(), done,
              static_cast<unsigned long long>(seed));
  return 0;
}
