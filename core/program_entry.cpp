// The executable's entry: hands the command line to the game's own start-up.
int main()
{
    return 0;
}
