// The program that builds a precompiled header others reuse; it never runs.
int main()
{
    return 0;
}
