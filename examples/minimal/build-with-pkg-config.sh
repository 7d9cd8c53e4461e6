c++ -std=c++20 square.cpp $(pkg-config --cflags --libs circles) -o square
./square </dev/null
