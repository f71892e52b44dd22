// Writes the English stress resources derived from a CMU-format pronouncing dictionary.
// Usage: make_stress_dict <cmudict> <out dir>
//   writes <out dir>/stress_dict.txt and <out dir>/stress_consonants.txt
#include <filesystem>
#include <fstream>
#include <iostream>

#include "stress_dict_gen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_stress_dict <cmudict> <out dir>\n";
        return 2;
    }
    std::ifstream cmudict(argv[1]);
    if (!cmudict) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::filesystem::path dir(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream dict(dir / "stress_dict.txt", std::ios::binary | std::ios::trunc);
    std::ofstream consonants(dir / "stress_consonants.txt", std::ios::binary | std::ios::trunc);
    if (!dict || !consonants) {
        std::cerr << "cannot write into " << dir << "\n";
        return 1;
    }
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, dict, std::cerr);
    yk_stress_dict_gen::write_consonants(consonants);
    dict.close();
    consonants.close();
    if (!dict || !consonants) {
        std::cerr << "cannot write into " << dir << "\n";
        return 1;
    }
    std::cout << stats.entries << " pronunciations, " << stats.rejected << " lines rejected\n";
    return stats.rejected == 0 ? 0 : 1;
}
