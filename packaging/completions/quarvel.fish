# fish completion for quarvel; installed as share/fish/vendor_completions.d/quarvel.fish.

# Values that quarvel itself lists, read from its JSON (two spaces per level,
# one member a line): "profiles" (profile ids), "calendars" (calendar ids) or
# "jurisdictions" (the codes a calendar applies to). The existing files and
# folders already on the line go along, so profile and closures files count.
function __quarvel_listed --argument-names what
    set -l pattern
    switch $what
        case profiles
            set pattern '^    "id": "\([^"]*\)",*$'
        case calendars
            set pattern '^        "id": "\([^"]*\)",*$'
        case jurisdictions
            set pattern '^        "applies": "\([^"]*\)",*$'
    end
    set -l words (commandline -opc)
    command -q $words[1]; or return
    set -l inputs
    for word in $words[3..-1]
        if not string match -q -- '-*' $word; and test -e $word
            set -a inputs $word
        end
    end
    command $words[1] profiles --json $inputs 2>/dev/null </dev/null | sed -n "s/$pattern/\1/p" | sort -u
end

# The number of arguments after the command word that are neither flags nor
# the values of the command's value flags $argv.
function __quarvel_positionals
    set -l words (commandline -opc)
    set -l count 0
    set -l skip 0
    for word in $words[3..-1]
        if test $skip -eq 1
            set skip 0
        else if string match -q -- '-*' $word
            set -l name (string replace -r -- '^--?' '' $word)
            contains -- $name $argv; and set skip 1
        else
            set count (math $count + 1)
        end
    end
    echo $count
end

# Folders, and the files among them whose names end in $argv[1] (".qvl").
function __quarvel_paths --argument-names suffix
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
        else if string match -q -- "*$suffix" $path
            echo $path
        end
    end
end

# The diagnostic codes, as quarvel explain lists them.
function __quarvel_codes
    set -l words (commandline -opc)
    command -q $words[1]; or return
    command $words[1] explain 2>/dev/null </dev/null | string replace -r ' .*' ''
end

# __quarvel_command NAME DESCRIPTION [ARGUMENTS]: a command and what its
# other arguments are (inputs, profile, days, folder, codes; none when left out).
function __quarvel_command --argument-names name description arguments
    complete -c quarvel -f -n __fish_use_subcommand -a $name -d $description
    set -l on "__fish_seen_subcommand_from $name"
    switch "$arguments"
        case inputs
            complete -c quarvel -f -n $on -a '(__quarvel_paths .qvl)'
        case profile
            complete -c quarvel -f -n "$on; and test (__quarvel_positionals) -eq 0" -a '(__quarvel_listed profiles)' -d profile
            complete -c quarvel -f -n $on -a '(__quarvel_paths .qvl)'
        case days
            # A date and a number of days first, then files and folders.
            complete -c quarvel -f -n "$on; and test (__quarvel_positionals calendar in) -ge 2" -a '(__quarvel_paths .qvl)'
        case folder
            complete -c quarvel -f -n $on -a '(__fish_complete_directories)'
        case codes
            complete -c quarvel -f -n $on -a '(__quarvel_codes)'
    end
end

# __quarvel_flag COMMAND FLAG DESCRIPTION [VALUES]: a flag of a command; with
# VALUES (a command line that lists them) the flag takes a value.
function __quarvel_flag --argument-names command flag description values
    set -l name (string replace -r -- '^--?' '' $flag)
    set -l option -l $name
    string match -q -- '--*' $flag; or set option -s $name
    if test -n "$values"
        complete -c quarvel -f -n "__fish_seen_subcommand_from $command" $option -d $description -r -a $values
    else
        complete -c quarvel -f -n "__fish_seen_subcommand_from $command" $option -d $description
    end
end

complete -c quarvel -f

# The commands: the one place to change when a command or a flag comes or goes.
__quarvel_command check 'check the inputs and print every diagnostic' inputs
__quarvel_flag check --json 'print diagnostics as JSON'
__quarvel_flag check --strict 'fail on warnings too'

__quarvel_command describe 'dates, references and pending values of each document' inputs
__quarvel_flag describe --json 'print the summary as JSON'

__quarvel_command build 'one HTML page per document and an index page' inputs
__quarvel_flag build --to 'output format (html)' html
__quarvel_flag build -o 'output folder' '(__fish_complete_directories)'
__quarvel_flag build --force 'build even when there are errors'
__quarvel_flag build --source "show each document's .qvl source, folded, at the end of its page"

__quarvel_command modules 'modules and kinds available' inputs
__quarvel_flag modules --json 'print modules as JSON'

__quarvel_command profiles 'jurisdiction profiles' profile
__quarvel_flag profiles --json 'print profiles as JSON'

__quarvel_command days 'the nth business day after a date' days
__quarvel_flag days --calendar 'calendar id, such as mx.federal' '(__quarvel_listed calendars)'
__quarvel_flag days --in 'jurisdiction whose calendar to use, such as MX' '(__quarvel_listed jurisdictions)'
__quarvel_flag days --json 'print the result as JSON'

__quarvel_command init 'create a project from the starter kit' folder
__quarvel_flag init --zip 'write the kit as a zip file instead of a folder' '(__quarvel_paths .zip)'

__quarvel_command fmt 'format .qvl files' inputs
__quarvel_flag fmt -w 'write the result to the files'
__quarvel_flag fmt --check 'fail when a file is not formatted'
__quarvel_flag fmt --diff 'print the changes as a diff'

__quarvel_command fix 'apply the exact fixes' inputs
__quarvel_flag fix --diff 'print the changes as a diff; write nothing'

__quarvel_command explain 'the page of a diagnostic code' codes
__quarvel_flag explain --json 'print the pages as JSON records'

__quarvel_command report 'the findings as a report for GitHub, GitLab or a CI test view' inputs
__quarvel_flag report --format 'report format: github, sarif, gitlab or junit' 'github sarif gitlab junit'
__quarvel_flag report -o 'write the report to this file instead of standard output' '(__fish_complete_path)'
__quarvel_flag report --strict 'fail on warnings too'

__quarvel_command mcp 'MCP server for AI agents, over stdio'
__quarvel_command lsp 'language server for editors, over stdio'
__quarvel_command version 'print the version'
__quarvel_command build-info 'print the version and the commit it was built from'
__quarvel_command help 'print the usage text'
