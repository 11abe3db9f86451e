// The owner of the test sources' precompiled header: a program that only makes it.
int main()
{
    return 0;
}
