// What a C programmer would write for the same job: the number with scanf, the rest of its
// line and the next line with getline, the answer with printf.
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>

int main(void)
{
    int number = 0;
    char* line = NULL;
    size_t capacity = 0;
    if (scanf("%d", &number) != 1)
        number = 0;
    getline(&line, &capacity, stdin); // the rest of the number's line
    getline(&line, &capacity, stdin); // the text line
    printf("0\r\n");
    return 0;
}
