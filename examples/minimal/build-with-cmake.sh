cmake -S . -B build
cmake --build build
build/square </dev/null
