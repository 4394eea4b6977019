# A program without the C library: one code, one data and one bss section,
# so its writable segment holds exactly two sections.
	.text
	.globl _start
_start:
	movl	counter, %eax
	addl	$1, %eax
	movl	%eax, scratch
	movl	$1, %eax
	movl	value, %ebx
	int	$0x80

	.data
	.globl value
value:	.long	7
counter: .long	41

	.bss
	.globl scratch
scratch: .space	64
