// What a C++ programmer would write for the same job, with the standard streams as they come.
#include <iostream>
#include <string>

int main()
{
    int number = 0;
    std::string line;
    std::cin >> number;
    std::getline(std::cin, line); // the rest of the number's line
    std::getline(std::cin, line); // the text line
    std::cout << "0\r\n";
    return 0;
}
